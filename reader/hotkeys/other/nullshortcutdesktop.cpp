/*
 * Serves platforms without a known global hot-key service: create() hands out this desktop, keys
 * and modifiers pass through as their Qt values, and every register or unregister call fails.
 */
#include "nullshortcutdesktop.h"

std::unique_ptr<ShortcutDesktop> ShortcutDesktop::create()
{
    return std::make_unique<NullShortcutDesktop>();
}

quint32 NullShortcutDesktop::nativeKeycode(Qt::Key key) const
{
    return static_cast<quint32>(key);
}

quint32 NullShortcutDesktop::nativeModifiers(Qt::KeyboardModifiers mods) const
{
    return static_cast<quint32>(mods);
}

bool NullShortcutDesktop::registerHotKey(quint32, quint32, quint32, quintptr *)
{
    return false;
}

bool NullShortcutDesktop::unregisterHotKey(quint32, quint32, quintptr)
{
    return false;
}

bool NullShortcutDesktop::offersGlobalKeys() const
{
    return false;
}
