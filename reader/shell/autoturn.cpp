#include "autoturn.h"
#include "intervaltimer.h"

AutoTurn::AutoTurn(std::chrono::milliseconds interval, QObject *parent)
    : QObject(parent)
    , m_interval(interval)
{
    setTimer(new IntervalTimer);
}

void AutoTurn::setTimer(IntervalTimer *timer)
{
    delete m_timer;
    m_timer = timer;
    m_timer->setParent(this);
    // Each interval is started afresh, so that a new length waits for the
    // one under way to end.
    connect(m_timer, &IntervalTimer::timeout, this, &AutoTurn::onTimeout);
    if (m_state == State::Running)
        m_timer->start(m_interval);
}

void AutoTurn::start()
{
    if (isOn())
        return;
    if (m_interrupted) {
        m_state = State::Paused;
    } else {
        m_state = State::Running;
        m_timer->start(m_interval);
    }
    emit switched(true);
}

void AutoTurn::stop()
{
    if (!isOn())
        return;
    m_state = State::Off;
    m_timer->stop();
    emit switched(false);
}

void AutoTurn::setInterval(std::chrono::milliseconds interval)
{
    m_interval = interval;
}

void AutoTurn::setInterrupted(bool interrupted)
{
    m_interrupted = interrupted;
    switch (m_state) {
    case State::Off:
        break;
    case State::Running:
        if (interrupted) {
            m_state = State::Paused;
            m_timer->stop();
        }
        break;
    case State::Paused:
        // Back from elsewhere, the reader gets the whole interval for the page.
        if (!interrupted) {
            m_state = State::Running;
            m_timer->start(m_interval);
        }
        break;
    }
}

void AutoTurn::restartInterval()
{
    if (m_state == State::Running)
        m_timer->start(m_interval);
}

void AutoTurn::onTimeout()
{
    if (m_state != State::Running)
        return;
    emit turnDue();
    // The page turned may have been the last, which ends the turning.
    if (m_state == State::Running)
        m_timer->start(m_interval);
}
