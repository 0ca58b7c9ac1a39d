/*
 * Sleeps on its own thread until a movable deadline passes; trigger() moves the deadline and
 * starts the thread only when it is idle.
 */
#include "delayrun.h"

#include <chrono>

DelayRun::DelayRun(int ms, QObject *parent)
    : QThread(parent)
    , m_deadline(0)
    , m_delay(ms)
{
}

DelayRun::~DelayRun()
{
    // A zero deadline is already past, so run() leaves its loop and wait() returns within about a
    // millisecond.
    m_deadline = 0;
    wait();
}

void DelayRun::trigger()
{
    m_deadline = now() + std::chrono::nanoseconds(std::chrono::milliseconds(m_delay)).count();
    if (!isRunning())
        start();
}

void DelayRun::run()
{
    while (now() < m_deadline)
        QThread::msleep(1);
}

qint64 DelayRun::now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
