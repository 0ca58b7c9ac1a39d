#ifndef POPUPMENU_H
#define POPUPMENU_H

#include <QList>
#include <QMenu>

class QAction;

// The right-button menu: every command of the reader in one list, each
// entry handing its action code to commandChosen().
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *window);

    const QList<QAction *> &popupActions() const { return entryActions; }

signals:
    void commandChosen(int keyCode);

private:
    QList<QAction *> entryActions;
};

#endif
