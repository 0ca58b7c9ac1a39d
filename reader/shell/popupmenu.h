#ifndef POPUPMENU_H
#define POPUPMENU_H

#include <QMenu>

// The right-button menu: every command of the reader in one list, each
// entry handing its action code to commandChosen(). The entries, in order,
// are the menu's actions().
class PopupMenu : public QMenu
{
    Q_OBJECT

public:
    explicit PopupMenu(QWidget *window);

signals:
    void commandChosen(int keyCode);
};

#endif
