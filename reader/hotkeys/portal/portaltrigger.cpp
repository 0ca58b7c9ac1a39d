#include "portaltrigger.h"

#include "x11/x11keysym.h"

#include <QStringList>

// Xlib comes last: its macros (None, Bool, KeyPress...) clash with Qt's names.
#include <X11/Xlib.h>

QString PortalTrigger::fromQt(Qt::Key key, Qt::KeyboardModifiers mods)
{
    quint32 keysym = X11KeySym::fromQtKey(key);
    // Qt names a letter key by its capital; the key itself, unshifted, gives
    // the small letter, and that is the keysym a trigger names.
    if (keysym >= 'A' && keysym <= 'Z')
        keysym += 'a' - 'A';
    const char *const name = keysym != 0 ? XKeysymToString(keysym) : nullptr;
    if (!name)
        return QString();
    QStringList parts;
    if (mods & Qt::ControlModifier)
        parts << QStringLiteral("CTRL");
    if (mods & Qt::AltModifier)
        parts << QStringLiteral("ALT");
    if (mods & Qt::ShiftModifier)
        parts << QStringLiteral("SHIFT");
    if (mods & Qt::MetaModifier)
        parts << QStringLiteral("LOGO");
    parts << QString::fromLatin1(name);
    return parts.join(QLatin1Char('+'));
}
