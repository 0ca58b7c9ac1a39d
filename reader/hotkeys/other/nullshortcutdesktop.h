#ifndef NULLSHORTCUTDESKTOP_H
#define NULLSHORTCUTDESKTOP_H

#include "shortcutdesktop.h"

// A desktop without a global hot-key service this program knows: every
// registration is refused, so the in-window keys still work.
class NullShortcutDesktop : public ShortcutDesktop
{
public:
    quint32 nativeKeycode(Qt::Key key) const override;
    quint32 nativeModifiers(Qt::KeyboardModifiers mods) const override;
    bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                        quintptr *reference) override;
    bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) override;
    bool offersGlobalKeys() const override;
};

#endif
