#include "desktoppresence.h"

#include <QEvent>
#include <QWidget>

DesktopPresence::DesktopPresence(QWidget *window) : QObject(window), m_window(window)
{
    window->installEventFilter(this);
}

void DesktopPresence::set(bool skipTaskbar, bool onAllWorkspaces)
{
    const bool taskbarChanged = skipTaskbar != m_skipTaskbar;
    const bool workspacesChanged = onAllWorkspaces != m_onAllWorkspaces;
    m_skipTaskbar = skipTaskbar;
    m_onAllWorkspaces = onAllWorkspaces;
    if ((taskbarChanged || workspacesChanged) && m_window->isVisible())
        askWindowManager(taskbarChanged, workspacesChanged);
}

bool DesktopPresence::eventFilter(QObject *watched, QEvent *event)
{
    // The widget's own show comes before the window is mapped; a show the
    // window system reports (back from minimised) comes after, when the
    // window's state is the manager's.
    if (watched == m_window && event->type() == QEvent::Show && !event->spontaneous())
        markUnmappedWindow();
    return false;
}
