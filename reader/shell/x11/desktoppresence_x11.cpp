#include "shell/desktoppresence.h"

#include "hotkeys/x11/x11connection.h"

#include <QByteArray>
#include <QVector>
#include <QWidget>


// The window manager's side is the one of the Extended Window Manager
// Hints: _NET_WM_STATE lists the states (skip task bar, skip pager, sticky)
// and _NET_WM_DESKTOP names the workspace, all of them at 0xFFFFFFFF.
// Managers differ in which they heed (openbox keeps no sticky state and
// goes by the workspace; xfwm4 goes by the state), so both are given.

namespace {

constexpr uint32_t AllWorkspaces = 0xFFFFFFFF;
// _NET_WM_STATE's actions, and the source of a request: an application.
constexpr uint32_t StateRemove = 0;
constexpr uint32_t StateAdd = 1;
constexpr uint32_t SourceApplication = 1;

using X11Connection::atom;

// The 32-bit items of a property, none where it is missing or of another type.
QVector<uint32_t> cardinals(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t name, xcb_atom_t type)
{
    const X11Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        connection, xcb_get_property(connection, false, window, name, type, 0, 1024), nullptr));
    QVector<uint32_t> items;
    if (!reply || reply->type != type || reply->format != 32)
        return items;
    const auto *data = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / int(sizeof(uint32_t));
    for (int index = 0; index < count; ++index)
        items.append(data[index]);
    return items;
}

void sendToRoot(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t type,
                const std::initializer_list<uint32_t> &data)
{
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = type;
    int index = 0;
    for (uint32_t item : data)
        message.data.data32[index++] = item;
    xcb_send_event(connection, false, X11Connection::rootWindow(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char *>(&message));
}

struct States
{
    xcb_atom_t state, skipTaskbar, skipPager, sticky, desktop;

    explicit States(xcb_connection_t *connection)
        : state(atom(connection, "_NET_WM_STATE"))
        , skipTaskbar(atom(connection, "_NET_WM_STATE_SKIP_TASKBAR"))
        , skipPager(atom(connection, "_NET_WM_STATE_SKIP_PAGER"))
        , sticky(atom(connection, "_NET_WM_STATE_STICKY"))
        , desktop(atom(connection, "_NET_WM_DESKTOP"))
    {
    }
};

} // namespace

void DesktopPresence::markUnmappedWindow()
{
    xcb_connection_t *const connection = X11Connection::connection();
    if (!connection)
        return;
    const xcb_window_t window = xcb_window_t(m_window->winId());
    const States atoms(connection);

    // Qt adds its own states to the list as it maps the window and keeps
    // what it finds there.
    QVector<uint32_t> states = cardinals(connection, window, atoms.state, XCB_ATOM_ATOM);
    for (xcb_atom_t ours : {atoms.skipTaskbar, atoms.skipPager, atoms.sticky})
        states.removeAll(ours);
    if (m_skipTaskbar)
        states << atoms.skipTaskbar << atoms.skipPager;
    if (m_onAllWorkspaces)
        states << atoms.sticky;
    if (states.isEmpty())
        xcb_delete_property(connection, window, atoms.state);
    else
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.state, XCB_ATOM_ATOM, 32,
                            uint32_t(states.size()), states.constData());

    if (m_onAllWorkspaces) {
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atoms.desktop, XCB_ATOM_CARDINAL, 32, 1,
                            &AllWorkspaces);
    } else if (cardinals(connection, window, atoms.desktop, XCB_ATOM_CARDINAL) == QVector<uint32_t>{AllWorkspaces}) {
        // Left from when it showed everywhere: the manager puts a window
        // that names no workspace on the current one.
        xcb_delete_property(connection, window, atoms.desktop);
    }
    xcb_flush(connection);
}

void DesktopPresence::askWindowManager(bool taskbarChanged, bool workspacesChanged)
{
    xcb_connection_t *const connection = X11Connection::connection();
    if (!connection)
        return;
    const xcb_window_t window = xcb_window_t(m_window->winId());
    const States atoms(connection);
    if (taskbarChanged) {
        sendToRoot(connection, window, atoms.state,
                   {m_skipTaskbar ? StateAdd : StateRemove, atoms.skipTaskbar, atoms.skipPager, SourceApplication});
    }
    if (workspacesChanged) {
        sendToRoot(connection, window, atoms.state,
                   {m_onAllWorkspaces ? StateAdd : StateRemove, atoms.sticky, 0, SourceApplication});
        // Back on one workspace: the one the user looks at.
        uint32_t workspace = AllWorkspaces;
        if (!m_onAllWorkspaces) {
            const QVector<uint32_t> current = cardinals(connection, X11Connection::rootWindow(),
                                                       atom(connection, "_NET_CURRENT_DESKTOP"), XCB_ATOM_CARDINAL);
            workspace = current.isEmpty() ? 0 : current.first();
        }
        sendToRoot(connection, window, atoms.desktop, {workspace, SourceApplication});
    }
    xcb_flush(connection);
}
