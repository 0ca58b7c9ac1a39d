#ifndef STEPPEDTIMER_H
#define STEPPEDTIMER_H

#include "shell/intervaltimer.h"

#include <chrono>

// An interval timer on a clock that only moves when the test says so:
// advance() fires the timeout at each end of an interval it passes, so a
// pace is checked to the millisecond without waiting for it.
class SteppedTimer : public IntervalTimer
{
public:
    void start(std::chrono::milliseconds interval) override
    {
        m_left = interval;
        m_active = true;
    }
    void stop() override { m_active = false; }
    bool isActive() const override { return m_active; }

    // Whatever the timeout does (start again, stop) takes effect at that
    // moment of the step, and the rest of the step runs on from there.
    void advance(std::chrono::milliseconds step)
    {
        while (m_active && step >= m_left) {
            step -= m_left;
            m_active = false;
            emit timeout();
        }
        if (m_active)
            m_left -= step;
    }

private:
    std::chrono::milliseconds m_left{0};
    bool m_active = false;
};

#endif
