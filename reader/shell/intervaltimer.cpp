/*
 * Sets a QTimer single-shot in the constructor and forwards its timeout as this object's
 * timeout(); each method passes straight through.
 */
#include "intervaltimer.h"

IntervalTimer::IntervalTimer(QObject *parent)
    : QObject(parent)
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &IntervalTimer::timeout);
}

void IntervalTimer::start(std::chrono::milliseconds interval)
{
    m_timer.start(interval);
}

void IntervalTimer::stop()
{
    m_timer.stop();
}

bool IntervalTimer::isActive() const
{
    return m_timer.isActive();
}
