/*
 * Decides where a stored window frame may open. fitted() keeps the frame when its size is
 * plausible and its top strip lies on a screen. Otherwise it picks the nearest screen by the gap
 * between the rectangles, breaking ties by how much of the window each screen holds, and then
 * either clamps the frame onto that screen or replaces it with a centred third of the screen.
 */
#include "screenplacement.h"
#include "windowedges.h"

#include <algorithm>

namespace {

// The gap along each axis is zero where the rectangles overlap; for example, a.right() at 99 and
// b.left() at 150 give dx = 51. Squaring in qint64 keeps large gaps from overflowing.
qint64 squaredDistance(const QRect &a, const QRect &b)
{
    const qint64 dx = std::max({qint64(0), qint64(b.left()) - a.right(), qint64(a.left()) - b.right()});
    const qint64 dy = std::max({qint64(0), qint64(b.top()) - a.bottom(), qint64(a.top()) - b.bottom()});
    return dx * dx + dy * dy;
}

qint64 sharedArea(const QRect &a, const QRect &b)
{
    const QRect shared = a & b;
    return shared.isEmpty() ? 0 : qint64(shared.width()) * shared.height();
}

// Along one axis: whole on the screen when it fits, else its start at the
// screen's start.
int placedStart(int start, int extent, int screenStart, int screenExtent)
{
    // For example, an 800-wide window on a screen spanning x 0 to 1919 is clamped to a start
    // between 0 and 1120, so a start of 1500 becomes 1120.
    if (extent > screenExtent)
        return screenStart;
    return std::clamp(start, screenStart, screenStart + screenExtent - extent);
}

bool grippable(const QRect &window, const QVector<QRect> &available)
{
    // The strip must lie on a single screen at its full height and be at least GripWidth wide
    // there, or the window's whole width if the window is narrower.
    const QRect strip(window.topLeft(), QSize(window.width(), std::min(window.height(), ScreenPlacement::GripHeight)));
    const int enough = std::min(window.width(), ScreenPlacement::GripWidth);
    return std::any_of(available.cbegin(), available.cend(), [&](const QRect &screen) {
        const QRect shown = strip & screen;
        return shown.height() == strip.height() && shown.width() >= enough;
    });
}

bool plausibleSize(const QSize &size, const QVector<QRect> &available)
{
    if (size.width() <= 0 || size.height() <= 0)
        return false;
    // Only a size small in both directions is rejected; one side larger than MinResizeExtent is
    // enough.
    if (size.width() <= WindowEdges::MinResizeExtent && size.height() <= WindowEdges::MinResizeExtent)
        return false;
    // Screens side by side may hold a window that no single one holds.
    QRect desktop;
    // The union is the bounding box of all screens, so any gaps between them count as space too.
    for (const QRect &screen : available)
        desktop |= screen;
    return size.width() <= desktop.width() && size.height() <= desktop.height();
}

QRect nearest(const QRect &window, const QVector<QRect> &available)
{
    // Equally near (overlapping two, say): the one showing more of it.
    return *std::min_element(available.cbegin(), available.cend(), [&](const QRect &a, const QRect &b) {
        const qint64 da = squaredDistance(window, a);
        const qint64 db = squaredDistance(window, b);
        if (da != db)
            return da < db;
        return sharedArea(window, a) > sharedArea(window, b);
    });
}

} // namespace

QRect ScreenPlacement::fitted(const QRect &stored, const QVector<QRect> &available)
{
    if (available.isEmpty())
        return stored;
    const bool plausible = plausibleSize(stored.size(), available);
    if (plausible && grippable(stored, available))
        return stored;
    // A rectangle without size still says where it was meant to be.
    const QRect where = plausible ? stored : QRect(stored.topLeft(), QSize(1, 1));
    // available is known to be non-empty here, so min_element always yields a screen.
    const QRect screen = nearest(where, available);
    if (!plausible) {
        // For example, a 1920×1080 screen gives 640×360, placed 640 and 360 in from its left and
        // top.
        const QSize size(screen.width() / 3, screen.height() / 3);
        return QRect(screen.left() + (screen.width() - size.width()) / 2,
                     screen.top() + (screen.height() - size.height()) / 2, size.width(), size.height());
    }
    return QRect(placedStart(stored.left(), stored.width(), screen.left(), screen.width()),
                 placedStart(stored.top(), stored.height(), screen.top(), screen.height()), stored.width(),
                 stored.height());
}
