#include "shell/autoturn.h"
#include "steppedtimer.h"

#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

// The pace of the pages that turn by themselves, on a clock the test moves
// on by hand: a turn comes exactly when its interval ends, never before.
class TestAutoTurn : public QObject
{
    Q_OBJECT

private:
    // The turning on a stepped clock; the timer is the turning's own.
    static SteppedTimer *onSteppedClock(AutoTurn &turn)
    {
        auto *timer = new SteppedTimer;
        turn.setTimer(timer);
        return timer;
    }

    // No turn until the whole interval has passed, then exactly one.
    static bool turnsAfterExactly(AutoTurn &turn, SteppedTimer &clock, std::chrono::milliseconds interval)
    {
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        clock.advance(interval - 1ms);
        if (due.count() != 0)
            return false;
        clock.advance(1ms);
        return due.count() == 1;
    }

private slots:
    void offUntilStarted()
    {
        AutoTurn turn(50ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        QVERIFY(!turn.isOn());
        clock->advance(300ms);
        QCOMPARE(due.count(), 0);
    }

    void turnsEveryIntervalUntilStopped()
    {
        AutoTurn turn(100ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        QSignalSpy switched(&turn, &AutoTurn::switched);
        turn.start();
        turn.start();
        QCOMPARE(switched.count(), 1);
        QVERIFY(turn.isOn() && !turn.isPaused());
        clock->advance(300ms);
        QCOMPARE(due.count(), 3);
        turn.stop();
        QVERIFY(!turn.isOn());
        QCOMPARE(switched.count(), 2);
        QCOMPARE(switched.last().first().toBool(), false);
        clock->advance(400ms);
        QCOMPARE(due.count(), 3);
    }

    // The timer of the program itself, on the real clock.
    void turnsOnTheRealClock()
    {
        AutoTurn turn(20ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        turn.start();
        QTRY_VERIFY_WITH_TIMEOUT(due.count() >= 3, 10000);
        turn.stop();
        const int turned = due.count();
        // A turn after the stop would come within one interval of a timer
        // started in the stop's place; another timer's end shows it did not.
        AutoTurn witness(60ms);
        QSignalSpy witnessed(&witness, &AutoTurn::turnDue);
        witness.start();
        QVERIFY(witnessed.wait(10000));
        QCOMPARE(due.count(), turned);
    }

    void stoppedFromTheTurnItselfTurnsNoMore()
    {
        AutoTurn turn(80ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        connect(&turn, &AutoTurn::turnDue, &turn, &AutoTurn::stop);
        turn.start();
        clock->advance(80ms);
        QCOMPARE(due.count(), 1);
        QVERIFY(!turn.isOn());
        clock->advance(400ms);
        QCOMPARE(due.count(), 1);
    }

    void interruptionHoldsTheTurnsAndEndsWithAWholeInterval_data()
    {
        QTest::addColumn<bool>("interruptedBeforeStart");
        QTest::newRow("interrupted while running") << false;
        QTest::newRow("started while interrupted") << true;
    }

    void interruptionHoldsTheTurnsAndEndsWithAWholeInterval()
    {
        QFETCH(bool, interruptedBeforeStart);
        AutoTurn turn(300ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        if (interruptedBeforeStart) {
            turn.setInterrupted(true);
            turn.start();
        } else {
            turn.start();
            clock->advance(150ms);
            turn.setInterrupted(true);
        }
        QVERIFY(turn.isOn() && turn.isPaused());
        clock->advance(700ms);
        QCOMPARE(due.count(), 0);

        turn.setInterrupted(false);
        QVERIFY(!turn.isPaused());
        QVERIFY(turnsAfterExactly(turn, *clock, 300ms));
    }

    void interruptionWhileOffStartsNothing()
    {
        AutoTurn turn(50ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        turn.setInterrupted(true);
        turn.setInterrupted(false);
        QVERIFY(!turn.isOn());
        clock->advance(300ms);
        QCOMPARE(due.count(), 0);
    }

    void aTurnByHandGivesAWholeIntervalFromThen()
    {
        AutoTurn turn(800ms);
        SteppedTimer *clock = onSteppedClock(turn);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        turn.start();
        clock->advance(300ms);
        QCOMPARE(due.count(), 0);
        turn.restartInterval();
        QVERIFY(turnsAfterExactly(turn, *clock, 800ms));
    }

    void aNewIntervalAppliesFromTheNextTurn()
    {
        AutoTurn turn(900ms);
        SteppedTimer *clock = onSteppedClock(turn);
        turn.start();
        turn.setInterval(150ms);
        QVERIFY(turn.interval() == 150ms);
        // The interval under way keeps its length...
        QVERIFY(turnsAfterExactly(turn, *clock, 900ms));
        // ...and the next ones are short: at the old pace none would come.
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        clock->advance(850ms);
        QCOMPARE(due.count(), 5);
    }
};

QTEST_MAIN(TestAutoTurn)
#include "tst_autoturn.moc"
