#include "unfocusedshow.h"

#include "windowplatform.h"

#include <QEvent>
#include <QWidget>
#include <QWindow>

UnfocusedShow::UnfocusedShow(QWidget *widget) : QObject(widget), m_widget(widget)
{
    widget->setAttribute(Qt::WA_ShowWithoutActivating);
    widget->installEventFilter(this);
}

bool UnfocusedShow::eventFilter(QObject *watched, QEvent *event)
{
    // The show event comes before the window is mapped: the hint is read
    // by the window manager as it maps it.
    if (watched == m_widget && event->type() == QEvent::Show && !m_mapping
        && m_widget->testAttribute(Qt::WA_ShowWithoutActivating) && !WindowPlatform::isWayland()) {
        QWindow *const window = m_widget->windowHandle();
        if (window && !(window->flags() & Qt::WindowDoesNotAcceptFocus)) {
            m_mapping = window;
            window->installEventFilter(this);
            window->setFlag(Qt::WindowDoesNotAcceptFocus, true);
        }
    } else if (watched == m_mapping && event->type() == QEvent::Expose && m_mapping->isExposed()) {
        // On the screen, so the manager has made its choice of focus.
        m_mapping->removeEventFilter(this);
        m_mapping->setFlag(Qt::WindowDoesNotAcceptFocus, false);
        m_mapping = nullptr;
    }
    return false;
}
