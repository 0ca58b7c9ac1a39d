#include "delayrun.h"

#include <chrono>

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
    deadline = now() + std::chrono::nanoseconds(std::chrono::milliseconds(delay)).count();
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
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
