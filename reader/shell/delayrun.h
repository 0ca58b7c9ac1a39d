#ifndef DELAYRUN_H
#define DELAYRUN_H

#include <QThread>
#include <atomic>

// Debounce on a thread of its own: every trigger() pushes the deadline
// delay milliseconds into the future, and finished() fires once the last
// deadline has passed. The deadline is read on the thread and written on
// the GUI thread, hence atomic; it is kept on the monotonic clock so that
// a change of the wall clock (or midnight) cannot cut the wait short or
// make it last forever.
class DelayRun : public QThread
{
    Q_OBJECT

public:
    explicit DelayRun(int ms, QObject *parent = nullptr);
    ~DelayRun() override;

    void trigger();

protected:
    void run() override;

private:
    // Nanoseconds on the monotonic clock.
    static qint64 now();

    std::atomic<qint64> m_deadline;
    const int m_delay;
};

#endif
