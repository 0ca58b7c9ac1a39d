#include "shell/managerdrag.h"

#include <QWindow>

// The window system starts its drag from the press it saw itself.
bool ManagerDrag::start(QWindow *window, QPoint, WindowEdges::Region region)
{
    if (region == WindowEdges::Interior)
        return window->startSystemMove();
    return window->startSystemResize(WindowEdges::edgesOf(region));
}
