#include "x11shortcutdesktop.h"

#include "qxtglobalshortcutprivate.h"
#include "x11connection.h"
#include "x11keysym.h"

#include <QCoreApplication>
#include <QVector>

#include <X11/keysym.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>
#include <memory>

namespace {

struct KeySymbolsDeleter {
    void operator()(xcb_key_symbols_t *symbols) const { xcb_key_symbols_free(symbols); }
};
using KeySymbols = std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter>;

struct FreeDeleter {
    void operator()(void *p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// The modifiers a combination is made of; the lock bits and mouse buttons a
// press may carry besides are not part of it.
constexpr quint16 kCombinationMask =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2 | XCB_MOD_MASK_3
    | XCB_MOD_MASK_4 | XCB_MOD_MASK_5;

} // namespace

X11ShortcutDesktop::X11ShortcutDesktop() = default;

X11ShortcutDesktop::~X11ShortcutDesktop()
{
    if (m_filterInstalled && QCoreApplication::instance())
        QCoreApplication::instance()->removeNativeEventFilter(this);
}

xcb_connection_t *X11ShortcutDesktop::connection() const
{
    // Under another platform plugin (Wayland, offscreen) there is no X
    // connection and every registration is refused.
    return X11Connection::connection();
}

quint32 X11ShortcutDesktop::nativeKeycode(Qt::Key key) const
{
    xcb_connection_t *const conn = connection();
    const quint32 keysym = X11KeySym::fromQtKey(key);
    if (!conn || keysym == 0)
        return 0;
    // A fresh table each time, so that the current keymap decides.
    const KeySymbols symbols(xcb_key_symbols_alloc(conn));
    if (!symbols)
        return 0;
    const XcbReply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols.get(), keysym));
    return codes ? codes.get()[0] : 0;
}

quint32 X11ShortcutDesktop::nativeModifiers(Qt::KeyboardModifiers mods) const
{
    quint32 native = 0;
    if (mods & Qt::ShiftModifier)
        native |= XCB_MOD_MASK_SHIFT;
    if (mods & Qt::ControlModifier)
        native |= XCB_MOD_MASK_CONTROL;
    if (mods & Qt::AltModifier)
        native |= XCB_MOD_MASK_1;
    if (mods & Qt::MetaModifier)
        native |= XCB_MOD_MASK_4;
    return native;
}

quint16 X11ShortcutDesktop::numLockMask() const
{
    xcb_connection_t *const conn = connection();
    const KeySymbols symbols(xcb_key_symbols_alloc(conn));
    const XcbReply<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(conn, xcb_get_modifier_mapping(conn), nullptr));
    if (!symbols || !mapping)
        return 0;
    const XcbReply<xcb_keycode_t> numLockCodes(xcb_key_symbols_get_keycode(symbols.get(), XK_Num_Lock));
    if (!numLockCodes)
        return 0;
    const xcb_keycode_t *const modifierCodes = xcb_get_modifier_mapping_keycodes(mapping.get());
    const int perModifier = mapping->keycodes_per_modifier;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t code = modifierCodes[modifier * perModifier + i];
            if (code == 0)
                continue;
            for (const xcb_keycode_t *n = numLockCodes.get(); *n != XCB_NO_SYMBOL; ++n) {
                if (*n == code)
                    return static_cast<quint16>(1u << modifier);
            }
        }
    }
    return 0;
}

QVector<quint16> X11ShortcutDesktop::lockVariants(quint16 numLock)
{
    QVector<quint16> variants{0, XCB_MOD_MASK_LOCK};
    if (numLock != 0)
        variants << numLock << static_cast<quint16>(XCB_MOD_MASK_LOCK | numLock);
    return variants;
}

bool X11ShortcutDesktop::registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                                        quintptr *reference)
{
    Q_UNUSED(id)
    xcb_connection_t *const conn = connection();
    // Key code 0 would be AnyKey: a key the keymap cannot place must not
    // grab the whole keyboard.
    if (!conn || nativeKey == 0 || nativeKey > 255)
        return false;
    if (!m_filterInstalled) {
        QCoreApplication::instance()->installNativeEventFilter(this);
        m_filterInstalled = true;
    }
    m_numLockMask = numLockMask();

    // All variants go out before the first answer is awaited: one round
    // trip instead of four.
    const xcb_window_t root = X11Connection::rootWindow();
    const QVector<quint16> locks = lockVariants(m_numLockMask);
    QVector<xcb_void_cookie_t> cookies;
    for (const quint16 lock : locks) {
        cookies << xcb_grab_key_checked(conn, false, root, static_cast<quint16>(nativeMods | lock),
                                        static_cast<xcb_keycode_t>(nativeKey), XCB_GRAB_MODE_ASYNC,
                                        XCB_GRAB_MODE_ASYNC);
    }
    QVector<quint16> taken;
    for (int i = 0; i < locks.size(); ++i) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(conn, cookies[i]));
        if (!error)
            taken << locks[i];
    }
    if (taken.size() != locks.size()) {
        // Another client holds (part of) the combination: leave it all to them.
        for (const quint16 undo : qAsConst(taken))
            xcb_ungrab_key(conn, static_cast<xcb_keycode_t>(nativeKey), root,
                           static_cast<quint16>(nativeMods | undo));
        xcb_flush(conn);
        return false;
    }
    // The release must undo exactly these grabs, even if the keymap moves
    // Num Lock in between.
    *reference = m_numLockMask;
    return true;
}

bool X11ShortcutDesktop::unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference)
{
    xcb_connection_t *const conn = connection();
    if (!conn)
        return false;
    const xcb_window_t root = X11Connection::rootWindow();
    QVector<xcb_void_cookie_t> cookies;
    for (const quint16 lock : lockVariants(static_cast<quint16>(reference))) {
        cookies << xcb_ungrab_key_checked(conn, static_cast<xcb_keycode_t>(nativeKey), root,
                                          static_cast<quint16>(nativeMods | lock));
    }
    bool ok = true;
    for (const xcb_void_cookie_t cookie : qAsConst(cookies)) {
        const XcbReply<xcb_generic_error_t> error(xcb_request_check(conn, cookie));
        ok = ok && !error;
    }
    return ok;
}

bool X11ShortcutDesktop::offersGlobalKeys() const
{
    return connection() != nullptr;
}

bool X11ShortcutDesktop::nativeEventFilter(const QByteArray &eventType, void *message, NativeEventResult *result)
{
    Q_UNUSED(result)
    if (eventType != "xcb_generic_event_t")
        return false;
    const auto *const event = static_cast<const xcb_generic_event_t *>(message);
    if ((event->response_type & 0x7f) != XCB_KEY_PRESS)
        return false;
    const auto *const press = reinterpret_cast<const xcb_key_press_event_t *>(event);
    // Only our root-window grabs report presses on the root window; presses
    // in the reader's own windows are ordinary key events.
    if (press->event != X11Connection::rootWindow())
        return false;
    const quint32 mods = press->state & kCombinationMask & ~m_numLockMask;
    QxtGlobalShortcutPrivate::activateShortcut(press->detail, mods);
    return true;
}
