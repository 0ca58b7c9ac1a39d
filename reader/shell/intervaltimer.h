#ifndef INTERVALTIMER_H
#define INTERVALTIMER_H

#include <QObject>
#include <QTimer>

#include <chrono>

// A single-shot timer behind a seam of its own, so that whatever keeps a
// pace on it can be driven by a clock that a test moves on by hand instead
// of by waiting for the time to pass.
class IntervalTimer : public QObject
{
    Q_OBJECT

public:
    explicit IntervalTimer(QObject *parent = nullptr);

    // Fires timeout() once, interval from now; a running interval is dropped.
    virtual void start(std::chrono::milliseconds interval);
    virtual void stop();
    virtual bool isActive() const;

signals:
    void timeout();

private:
    QTimer m_timer;
};

#endif
