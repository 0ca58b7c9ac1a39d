#ifndef POPUPMENU_H
#define POPUPMENU_H

#include <QHash>
#include <QMenu>
#include <QStringList>

// The right-button menu: every command of the reader in one list, each
// entry handing its action code to commandChosen(), and after 打开文件 the
// submenu of books read lately. The entries, in order, are the menu's
// actions().
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *window);

    // Fills the recent books submenu, newest first. A book whose file is gone
    // stays listed, disabled, so that the list does not shift under the hand.
    void setRecentBooks(const QStringList &paths);
    QMenu *recentBooksMenu() const { return m_recentBooks; }
    // Shows the entry of a command that is switched on and off with a tick.
    void setCommandChecked(int keyCode, bool checked);

signals:
    void commandChosen(int keyCode);
    void recentBookChosen(const QString &path);

private:
    QMenu *m_recentBooks = nullptr;
    QHash<int, QAction *> m_commands;
};

#endif
