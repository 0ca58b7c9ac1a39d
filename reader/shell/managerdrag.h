#ifndef MANAGERDRAG_H
#define MANAGERDRAG_H

#include "windowedges.h"

#include <QPoint>

class QWindow;

// Hands a drag of the left button to the window manager or compositor,
// which then moves or resizes the window itself. The manager measures the
// drag from the point the message names: it must be where the button went
// down, or the way the pointer came before the hand-over is lost.
class ManagerDrag
{
public:
    // pressedAt is the pointer's global position at the press. False where
    // nobody takes the drag over; the window then follows the pointer itself.
    static bool start(QWindow *window, QPoint pressedAt, WindowEdges::Region region);
};

#endif
