#ifndef MACSHORTCUTDESKTOP_H
#define MACSHORTCUTDESKTOP_H

#include "shortcutdesktop.h"

// Global keys through the Carbon hot-key service; the key and modifier
// mapping itself lives in MacKeyMap.
class MacShortcutDesktop : public ShortcutDesktop
{
public:
    quint32 nativeKeycode(Qt::Key key) const override;
    quint32 nativeModifiers(Qt::KeyboardModifiers mods) const override;
    bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                        quintptr *reference) override;
    bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) override;

private:
    bool m_handlerInstalled = false;
};

#endif
