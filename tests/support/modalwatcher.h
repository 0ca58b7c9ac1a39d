#ifndef MODALWATCHER_H
#define MODALWATCHER_H

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>

// Waits for a modal window of the given class to come up inside the event
// loop that opened it, then hands it to the handler, once. It stops
// watching when it is destroyed or after a few seconds, so a dialog that
// never opens fails the test instead of hanging it.
class ModalWatcher
{
public:
    ModalWatcher(const QString &className, std::function<void(QWidget *)> handler)
    {
        m_elapsed.start();
        QObject::connect(&m_timer, &QTimer::timeout, [this, className, handler] {
            QWidget *modal = QApplication::activeModalWidget();
            if (modal && modal->inherits(qPrintable(className))) {
                m_timer.stop();
                handled = true;
                handler(modal);
            } else if (m_elapsed.hasExpired(5000)) {
                m_timer.stop();
            }
        });
        m_timer.start(10);
    }

    bool handled = false;

private:
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

#endif
