#ifndef DESKTOPPRESENCE_H
#define DESKTOPPRESENCE_H

#include <QObject>

class QWidget;

// Where the desktop shows a top-level window besides the screen: whether
// the task bar, the pager and the window switcher list it, and whether it
// stays on one workspace or shows on all of them. X11 window managers read
// both from the window's state as they map it and take changes later by
// request; a Wayland compositor keeps them to itself, and there the choices
// do nothing.
class DesktopPresence : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of window, which must be a top-level widget.
    explicit DesktopPresence(QWidget *window);

    // Takes effect at once on a window on the screen, and at every show.
    void set(bool skipTaskbar, bool onAllWorkspaces);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The window system's part, one file per platform.
    // Written on the window itself before it is mapped, as the manager
    // reads it when it maps the window.
    void markUnmappedWindow();
    // Asked of the manager, which owns the state of a mapped window.
    void askWindowManager(bool taskbarChanged, bool workspacesChanged);

    QWidget *const m_window;
    bool m_skipTaskbar = false;
    bool m_onAllWorkspaces = false;
};

#endif
