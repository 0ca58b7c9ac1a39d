#ifndef SHORTCUTDESKTOP_H
#define SHORTCUTDESKTOP_H

#include <qnamespace.h>

#include <memory>

// What the global shortcut service needs from the desktop: native key codes
// and modifier masks, and registering and releasing one combination. A
// desktop delivers a press of a registered combination on the GUI thread
// through QxtGlobalShortcutPrivate::activateShortcut or activateHotKeyId.
// A desktop that answers later (the portal) accepts a registration at once
// and reports what it made of it through QxtGlobalShortcutPrivate::settle.
class ShortcutDesktop
{
public:
    // What holds for every global key of this session, whatever the key.
    enum class Limitation {
        None,
        // A Wayland session without the desktop's shortcut service: the keys
        // are X11 grabs, which only see presses while an X11 program has the focus.
        NoPortalX11Only,
        // The desktop's shortcut service turned the keys down; X11 grabs as above.
        PortalDeclinedX11Only,
        // The desktop's shortcut service answered, but bound none of the
        // keys; X11 grabs as above.
        PortalIgnoredX11Only,
        // A Wayland session with neither the service nor X11: no global keys.
        NoService,
    };

    virtual ~ShortcutDesktop() = default;

    virtual quint32 nativeKeycode(Qt::Key key) const = 0;
    virtual quint32 nativeModifiers(Qt::KeyboardModifiers mods) const = 0;
    // id is unique for every attempt; on success *reference identifies the
    // registration for unregisterHotKey.
    virtual bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                                quintptr *reference) = 0;
    virtual bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) = 0;
    // False where the session has no global keys at all (another display
    // server, no desktop): a refusal then says nothing about other programs.
    virtual bool offersGlobalKeys() const { return true; }

    Limitation limitation() const { return m_limitation; }
    void setLimitation(Limitation limitation) { m_limitation = limitation; }

    // The desktop this program runs on; each platform's files define it.
    static std::unique_ptr<ShortcutDesktop> create();

private:
    Limitation m_limitation = Limitation::None;
};

#endif
