/*
 * Gives the X11 connection and root window of the running Qt application, through the native
 * interface on Qt 6 and through QX11Info before it, and answers null or 0 when there is no GUI
 * application or it does not run on X11; atom looks an atom up by name.
 */
#include "x11connection.h"

#include <QGuiApplication>

#include <cstring>

#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)

// Xlib comes last: its macros (None, Bool, KeyPress...) clash with Qt's names.
#include <X11/Xlib.h>

namespace {

QNativeInterface::QX11Application *x11Application()
{
    return qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
}

} // namespace

xcb_connection_t *X11Connection::connection()
{
    QNativeInterface::QX11Application *const app = x11Application();
    return app ? app->connection() : nullptr;
}

xcb_window_t X11Connection::rootWindow()
{
    QNativeInterface::QX11Application *const app = x11Application();
    Display *const display = app ? app->display() : nullptr;
    return display ? xcb_window_t(DefaultRootWindow(display)) : 0;
}

#else

#include <QX11Info>

xcb_connection_t *X11Connection::connection()
{
    if (!qGuiApp || !QX11Info::isPlatformX11())
        return nullptr;
    return QX11Info::connection();
}

xcb_window_t X11Connection::rootWindow()
{
    // Checking the connection first makes rootWindow answer 0 off X11, as the Qt 6 branch does.
    if (!connection())
        return 0;
    return QX11Info::appRootWindow();
}

#endif

xcb_atom_t X11Connection::atom(xcb_connection_t *connection, const char *name)
{
    const X11Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, false, uint16_t(std::strlen(name)), name), nullptr));
    // Without a reply the lookup gives XCB_ATOM_NONE instead of failing.
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}
