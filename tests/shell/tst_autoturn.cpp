#include "shell/autoturn.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>

#include <chrono>

using namespace std::chrono_literals;

// The pace of the pages that turn by themselves, on intervals short enough
// for a test. A timer may fire a little early (by 5 %), never late by design;
// so the bounds below allow for early firing and check lateness only where
// the rule is that a whole interval must pass.
class TestAutoTurn : public QObject
{
    Q_OBJECT

private:
    // How long after clock started the next turn came; -1 when none came in time.
    static qint64 nextTurnAfter(AutoTurn &turn, const QElapsedTimer &clock, int timeoutMs = 3000)
    {
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        if (!due.wait(timeoutMs))
            return -1;
        return clock.elapsed();
    }

private slots:
    void offUntilStarted()
    {
        AutoTurn turn(50ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        QVERIFY(!turn.isOn());
        QTest::qWait(300);
        QCOMPARE(due.count(), 0);
    }

    void turnsEveryIntervalUntilStopped()
    {
        AutoTurn turn(100ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        QSignalSpy switched(&turn, &AutoTurn::switched);
        turn.start();
        turn.start();
        QCOMPARE(switched.count(), 1);
        QVERIFY(turn.isOn() && !turn.isPaused());
        QTRY_VERIFY_WITH_TIMEOUT(due.count() >= 3, 3000);
        turn.stop();
        QVERIFY(!turn.isOn());
        QCOMPARE(switched.count(), 2);
        QCOMPARE(switched.last().first().toBool(), false);
        const int turned = due.count();
        QTest::qWait(400);
        QCOMPARE(due.count(), turned);
    }

    void stoppedFromTheTurnItselfTurnsNoMore()
    {
        AutoTurn turn(80ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        connect(&turn, &AutoTurn::turnDue, &turn, &AutoTurn::stop);
        turn.start();
        QVERIFY(due.wait(3000));
        QVERIFY(!turn.isOn());
        QTest::qWait(400);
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
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        if (interruptedBeforeStart) {
            turn.setInterrupted(true);
            turn.start();
        } else {
            turn.start();
            QTest::qWait(150);
            turn.setInterrupted(true);
        }
        QVERIFY(turn.isOn() && turn.isPaused());
        QTest::qWait(700);
        QCOMPARE(due.count(), 0);

        QElapsedTimer clock;
        clock.start();
        turn.setInterrupted(false);
        QVERIFY(!turn.isPaused());
        QVERIFY(nextTurnAfter(turn, clock) >= 270);
    }

    void interruptionWhileOffStartsNothing()
    {
        AutoTurn turn(50ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        turn.setInterrupted(true);
        turn.setInterrupted(false);
        QVERIFY(!turn.isOn());
        QTest::qWait(300);
        QCOMPARE(due.count(), 0);
    }

    void aTurnByHandGivesAWholeIntervalFromThen()
    {
        AutoTurn turn(800ms);
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        turn.start();
        QTest::qWait(300);
        QCOMPARE(due.count(), 0);
        QElapsedTimer clock;
        clock.start();
        turn.restartInterval();
        QVERIFY(nextTurnAfter(turn, clock) >= 740);
    }

    void aNewIntervalAppliesFromTheNextTurn()
    {
        AutoTurn turn(900ms);
        QElapsedTimer clock;
        clock.start();
        turn.start();
        turn.setInterval(150ms);
        QVERIFY(turn.interval() == 150ms);
        // The interval under way keeps its length...
        QVERIFY(nextTurnAfter(turn, clock) >= 840);
        // ...and the next ones are short: at the old pace one more would come.
        QSignalSpy due(&turn, &AutoTurn::turnDue);
        QTest::qWait(850);
        QVERIFY2(due.count() >= 3, qPrintable(QString::number(due.count())));
    }
};

QTEST_MAIN(TestAutoTurn)
#include "tst_autoturn.moc"
