#ifndef WINDOWPLATFORM_H
#define WINDOWPLATFORM_H

#include <QString>

// What the window system lets the reader do with its own window. A Wayland
// compositor keeps the placing and stacking of windows to itself: a client
// can neither put its window at a point nor keep it above the others, and
// a drag moves or resizes the window only when the compositor is asked to
// do it.
class WindowPlatform
{
public:
    // The running application's Qt platform plugin.
    static bool isWayland();
    static bool isWayland(const QString &platformName);
};

#endif
