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
    // Ticks the encoding the open book was read in: the one chosen by hand,
    // or 自动检测 with the one found named beside it. Without a book the
    // submenu is disabled.
    void setEncoding(bool hasBook, bool chosen, const QByteArray &encoding);
    QMenu *encodingMenu() const { return m_encodings; }

signals:
    void commandChosen(int keyCode);
    void recentBookChosen(const QString &path);
    // An empty encoding is the automatic choice.
    void encodingChosen(const QByteArray &encoding);

private:
    QMenu *m_recentBooks = nullptr;
    QMenu *m_encodings = nullptr;
    QAction *m_automatic = nullptr;
    QHash<int, QAction *> m_commands;
};

#endif
