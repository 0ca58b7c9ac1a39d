#include "delayrun.h"

#include <QElapsedTimer>

DelayRun::DelayRun(int ms, QObject *parent)
    : QThread(parent)
    , deadline(0)
    , delay(ms)
{
}

DelayRun::~DelayRun()
{
    deadline = 0;
    wait();
}

void DelayRun::trigger()
{
    deadline = now() + delay;
    if (!isRunning())
        start();
}

void DelayRun::run()
{
    while (now() < deadline)
        QThread::msleep(1);
}

qint64 DelayRun::now()
{
    // QElapsedTimer's reference is the monotonic clock, shared by all timers.
    QElapsedTimer clock;
    clock.start();
    return clock.msecsSinceReference();
}
