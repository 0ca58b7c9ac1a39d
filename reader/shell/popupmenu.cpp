#include "popupmenu.h"

#include "hotkeys/hotkey.h"

#include <QAction>
#include <QCoreApplication>

PopupMenu::PopupMenu(QWidget *window)
    : QMenu(window)
{
    for (const HotKey::Action &entry : HotKey::actions) {
        if (entry.menuText) {
            auto *action =
                new QAction(QCoreApplication::translate("MainWindow", entry.menuText), window);
            const int code = entry.code;
            connect(action, &QAction::triggered, this, [this, code] { emit commandChosen(code); });
            addAction(action);
        }
        // A separator with a text is drawn by some styles as a labelled
        // section: it gets none.
        if (entry.separatorAfter)
            addSeparator();
    }
}
