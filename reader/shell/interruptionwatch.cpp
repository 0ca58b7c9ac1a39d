/*
 * Tracks whether reading is interrupted, meaning the window is hidden or minimised or any dialog
 * is visible, and emits changed() only when that answer flips.
 */
#include "interruptionwatch.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QWidget>

InterruptionWatch::InterruptionWatch(QWidget *window)
    : QObject(window)
    , m_window(window)
    , m_interrupted(interruptedNow())
{
    // Filtering the whole application catches dialogs and every other top-level window, not only
    // the reader's own.
    qApp->installEventFilter(this);
}

InterruptionWatch::~InterruptionWatch()
{
    qApp->removeEventFilter(this);
}

bool InterruptionWatch::interruptedNow() const
{
    if (!m_window->isVisible() || m_window->isMinimized())
        return true;
    const auto windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows) {
        if (window->isVisible() && qobject_cast<const QDialog *>(window))
            return true;
    }
    return false;
}

bool InterruptionWatch::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // A window being destroyed is only a QWidget by then; the look
        // comes after it is gone.
        if (watched->isWidgetType() && static_cast<QWidget *>(watched)->isWindow() && !m_lookPending) {
            // Bursts of show, hide and state events collapse into a single queued look, taken
            // after the event loop has handled them.
            m_lookPending = true;
            QMetaObject::invokeMethod(this, &InterruptionWatch::lookAgain, Qt::QueuedConnection);
        }
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

void InterruptionWatch::lookAgain()
{
    m_lookPending = false;
    const bool interrupted = interruptedNow();
    // An unchanged answer emits nothing, so repeated looks stay silent.
    if (interrupted == m_interrupted)
        return;
    m_interrupted = interrupted;
    emit changed(interrupted);
}
