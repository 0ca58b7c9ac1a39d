#include "shell/managerdrag.h"

#include "hotkeys/x11/x11connection.h"

#include <algorithm>
#include <QWindow>


// _NET_WM_MOVERESIZE of the Extended Window Manager Hints. Qt's own
// startSystemMove() names the pointer's position at the moment it is
// called, after the first motion, and the managers (openbox, xfwm4,
// fluxbox) then drop the way from the press to there; here the message
// names the press.

namespace {

using X11Connection::atom;

bool managerSupports(xcb_connection_t *connection, xcb_atom_t feature)
{
    const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection,
        xcb_get_property(connection, false, X11Connection::rootWindow(), atom(connection, "_NET_SUPPORTED"),
                         XCB_ATOM_ATOM, 0, 4096),
        nullptr));
    if (!reply || reply->type != XCB_ATOM_ATOM || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(xcb_atom_t));
    return std::find(atoms, atoms + count, feature) != atoms + count;
}

// The message's directions.
uint32_t direction(WindowEdges::Region region)
{
    switch (region) {
    case WindowEdges::TopLeft:
        return 0;
    case WindowEdges::Top:
        return 1;
    case WindowEdges::TopRight:
        return 2;
    case WindowEdges::Right:
        return 3;
    case WindowEdges::BottomRight:
        return 4;
    case WindowEdges::Bottom:
        return 5;
    case WindowEdges::BottomLeft:
        return 6;
    case WindowEdges::Left:
        return 7;
    case WindowEdges::Interior:
        break;
    }
    return 8;
}

} // namespace

bool ManagerDrag::start(QWindow *window, QPoint pressedAt, WindowEdges::Region region)
{
    xcb_connection_t *const connection = X11Connection::connection();
    if (!connection) {
        // A Wayland compositor starts its drag from the press it saw.
        if (region == WindowEdges::Interior)
            return window->startSystemMove();
        return window->startSystemResize(WindowEdges::edgesOf(region));
    }
    const xcb_atom_t moveResize = atom(connection, "_NET_WM_MOVERESIZE");
    if (!managerSupports(connection, moveResize))
        return false;
    const QPoint root = pressedAt * window->devicePixelRatio();
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = xcb_window_t(window->winId());
    message.type = moveResize;
    message.data.data32[0] = uint32_t(root.x());
    message.data.data32[1] = uint32_t(root.y());
    message.data.data32[2] = direction(region);
    message.data.data32[3] = XCB_BUTTON_INDEX_1;
    // From an application.
    message.data.data32[4] = 1;
    // The manager grabs the pointer for the drag; the press gave it to us.
    xcb_ungrab_pointer(connection, XCB_CURRENT_TIME);
    xcb_send_event(connection, false, X11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    return true;
}
