#ifndef SCREENPLACEMENT_H
#define SCREENPLACEMENT_H

#include <QRect>
#include <QVector>

// Where the window may open among the screens there are now. A stored
// place comes from whatever screens were attached when it was written: a
// monitor since unplugged, a smaller resolution or a damaged settings file
// would otherwise open the window where nobody can reach it.
class ScreenPlacement
{
public:
    // The window is frameless and moves by a drag anywhere inside, so a strip
    // along its top this large on one screen is enough to take hold of it.
    static constexpr int GripWidth = 64;
    static constexpr int GripHeight = 32;

    // The stored frame rectangle itself while its grip lies on one of the
    // screens' available areas and its size is one a user could have given
    // it. Otherwise the window goes to the nearest screen, moved no further
    // than it takes to show it whole there (or its top left corner, when it
    // is larger than that screen). A size of nothing, one smaller than a
    // resize allows, or one larger than all screens together becomes a
    // third of that screen each way, centred on it, as on a first start.
    static QRect fitted(const QRect &stored, const QVector<QRect> &available);
};

#endif
