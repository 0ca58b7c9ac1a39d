#ifndef MODALWATCHER_H
#define MODALWATCHER_H

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>

#include <algorithm>
#include <functional>

// The one way the tests answer a window that runs a loop of its own: it
// waits for a modal dialog or a popup menu of the given class (or for one
// given window) to come up inside the event loop that opened it, and hands
// it to the handler (once, or every one that comes while the watcher
// lives). It looks often, so a window is answered as soon as it shows; a
// window that never opens leaves the handler unrun, which the test then
// finds in what it checks.
class ModalWatcher
{
public:
    enum Times { Once, EveryOne };

    ModalWatcher(const QString &className, std::function<void(QWidget *)> handler, Times times = Once)
        : ModalWatcher(
              [className]() -> QWidget * {
                  QWidget *modal = QApplication::activePopupWidget();
                  if (!modal)
                      modal = QApplication::activeModalWidget();
                  return modal && modal->inherits(qPrintable(className)) ? modal : nullptr;
              },
              std::move(handler), times)
    {
    }

    // This window, modal or not, once it shows.
    ModalWatcher(QWidget *window, std::function<void(QWidget *)> handler)
        : ModalWatcher(
              [target = QPointer<QWidget>(window)]() -> QWidget * {
                  return target && target->isVisible() ? target.data() : nullptr;
              },
              std::move(handler), Once)
    {
    }

    bool handled = false;
    int count = 0;

private:
    ModalWatcher(std::function<QWidget *()> find, std::function<void(QWidget *)> handler, Times times)
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this, find, handler, times] {
            // A window is answered once each time it shows.
            m_seen.erase(std::remove_if(m_seen.begin(), m_seen.end(),
                                        [](const QPointer<QWidget> &seen) { return !seen || !seen->isVisible(); }),
                         m_seen.end());
            QWidget *window = find();
            if (!window || m_seen.contains(window))
                return;
            m_seen.append(window);
            if (times == Once)
                m_timer.stop();
            handled = true;
            ++count;
            handler(window);
        });
        m_timer.start(5);
    }

    QTimer m_timer;
    QList<QPointer<QWidget>> m_seen;
};

// Runs the dialog modally, doing action once it shows. A dialog that the
// action fails to close is rejected once it has had its chance to close, so
// the test fails on its checks instead of hanging.
inline int execWith(QDialog &dialog, const std::function<void()> &action)
{
    const ModalWatcher shown(&dialog, [&dialog, action](QWidget *) {
        if (QTest::qWaitForWindowExposed(&dialog))
            action();
        if (!QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }))
            dialog.reject();
    });
    return dialog.exec();
}

#endif
