#ifndef AUTOTURN_H
#define AUTOTURN_H

#include <QObject>

#include <chrono>

class IntervalTimer;

// Keeps the pace of pages that turn by themselves: once started, it asks
// for a turn with turnDue() at every interval. It only keeps the time; the
// owner turns the page, says when reading is interrupted (nothing turns
// meanwhile) and when a page was turned by hand. After either, a whole
// interval passes before the next turn.
class AutoTurn : public QObject
{
    Q_OBJECT

public:
    explicit AutoTurn(std::chrono::milliseconds interval, QObject *parent = nullptr);

    bool isOn() const { return m_state != State::Off; }
    // On, but holding still until the interruption ends.
    bool isPaused() const { return m_state == State::Paused; }
    std::chrono::milliseconds interval() const { return m_interval; }

    void start();
    void stop();
    // The interval under way runs its course; the next ones take the new length.
    void setInterval(std::chrono::milliseconds interval);
    void setInterrupted(bool interrupted);
    // A page was turned some other way.
    void restartInterval();
    // Keeps the pace on timer from now on (taking it over); for a clock
    // that is moved on by hand. Call it while off.
    void setTimer(IntervalTimer *timer);

signals:
    void turnDue();
    void switched(bool on);

private:
    enum class State { Off, Running, Paused };

    void onTimeout();

    State m_state = State::Off;
    bool m_interrupted = false;
    std::chrono::milliseconds m_interval;
    IntervalTimer *m_timer = nullptr;
};

#endif
