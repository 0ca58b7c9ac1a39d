#ifndef PORTALTRIGGER_H
#define PORTALTRIGGER_H

#include <QString>
#include <qnamespace.h>

// A key combination as the desktop's shortcut service reads a trigger:
// modifier names (CTRL, ALT, SHIFT, LOGO) and the key's keysym name, joined
// by "+", as in "CTRL+ALT+Right".
class PortalTrigger
{
public:
    // Empty for a key that has no keysym name.
    static QString fromQt(Qt::Key key, Qt::KeyboardModifiers mods);
};

#endif
