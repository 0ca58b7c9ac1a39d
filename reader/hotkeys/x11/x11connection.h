#ifndef X11CONNECTION_H
#define X11CONNECTION_H

#include <QtGlobal>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

// An xcb reply, freed as xcb asks.
struct X11ReplyFree
{
    void operator()(void *reply) const { std::free(reply); }
};
template <typename Reply>
using X11Reply = std::unique_ptr<Reply, X11ReplyFree>;

// The application's own X connection. Qt 5 hands it out through QX11Info,
// Qt 6 through its native interfaces; everything else in the X11 code asks
// here and never learns which.
namespace X11Connection {

// Null under any other platform plugin (Wayland, offscreen).
xcb_connection_t *connection();
// The root window of the default screen, 0 without an X connection.
xcb_window_t rootWindow();
// The atom of name on connection; XCB_ATOM_NONE when the server gives none.
xcb_atom_t atom(xcb_connection_t *connection, const char *name);

} // namespace X11Connection

// The result slot of a native event filter changed type between the majors.
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
using NativeEventResult = qintptr;
#else
using NativeEventResult = long;
#endif

#endif
