// Which desktop serves the global keys on Linux. In a Wayland session the
// X11 grabs only see presses while an X11 program has the focus, so the
// desktop's portal serves them wherever it offers global shortcuts, whatever
// Qt platform plugin runs; elsewhere the X11 grabs do.

#include "portal/portalshortcutdesktop.h"
#include "shortcutdesktop.h"
#include "x11/x11connection.h"
#include "x11/x11shortcutdesktop.h"

namespace {

bool isWaylandSession()
{
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

} // namespace

std::unique_ptr<ShortcutDesktop> ShortcutDesktop::create()
{
    if (!isWaylandSession())
        return std::make_unique<X11ShortcutDesktop>();
    const bool x11 = X11Connection::connection() != nullptr;
    if (PortalShortcutDesktop::isOffered()) {
        PortalShortcutDesktop::Fallback fallback;
        if (x11)
            fallback = [] { return std::make_unique<X11ShortcutDesktop>(); };
        return std::make_unique<PortalShortcutDesktop>(fallback);
    }
    auto grabs = std::make_unique<X11ShortcutDesktop>();
    grabs->setLimitation(x11 ? Limitation::NoPortalX11Only : Limitation::NoService);
    return grabs;
}
