#ifndef X11SHORTCUTDESKTOP_H
#define X11SHORTCUTDESKTOP_H

#include "shortcutdesktop.h"
#include "x11connection.h"

#include <QAbstractNativeEventFilter>
#include <QVector>

#include <xcb/xcb.h>

// Global keys on X11: a combination is a passive key grab on the root
// window, taken together with every Caps Lock / Num Lock state so that the
// key works whatever the locks say. Grabs are checked requests, so a
// combination that another client already holds is refused on the spot.
class X11ShortcutDesktop : public ShortcutDesktop, public QAbstractNativeEventFilter
{
public:
    X11ShortcutDesktop();
    ~X11ShortcutDesktop() override;

    quint32 nativeKeycode(Qt::Key key) const override;
    quint32 nativeModifiers(Qt::KeyboardModifiers mods) const override;
    bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                        quintptr *reference) override;
    bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) override;
    bool offersGlobalKeys() const override;

    bool nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result) override;

private:
    xcb_connection_t *connection() const;
    quint16 numLockMask() const;
    static QVector<quint16> lockVariants(quint16 numLock);

    bool m_filterInstalled = false;
    // The Num Lock modifier as it was when the last grab was taken; presses
    // are compared with it removed.
    quint16 m_numLockMask = 0;
};

#endif
