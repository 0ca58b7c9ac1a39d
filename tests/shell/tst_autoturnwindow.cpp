/*
 * Drives a real MainWindow through automatic page turning, with its timer replaced by a
 * SteppedTimer so that each turn can be timed to the millisecond. Before each test, init() writes
 * settings for a 400 x 300 window and a one-second interval. Each test writes a book into a
 * temporary directory and opens a window on it with openWindowOn(). It then presses keys or calls
 * window methods, moves the clock, and checks the reader's offset and the notice text. The
 * table-driven tests pass the ways of interrupting, resuming or turning a page by hand as
 * std::function values.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "shell/autoturn.h"
#include "shell/mainwindow.h"
#include "bookfiles.h"
#include "shownwindow.h"
#include "steppedtimer.h"
#include "freshconfig.h"
#include "modalwatcher.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

#include <chrono>
#include <functional>

using namespace std::chrono_literals;
using Action = std::function<void(MainWindow &)>;
// Lets std::function values travel through QTest data columns and come back out through QFETCH.
Q_DECLARE_METATYPE(Action)

// Pages that turn by themselves in the reading window, at the shortest
// interval the settings allow (one second), on a clock the test moves on.
class TestAutoTurnWindow : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    // Created anew by each test through openWindowOn() and destroyed in cleanup(), so no window
    // outlives its test.
    std::unique_ptr<MainWindow> window;
    // Points at the timer handed to the current window's AutoTurn; each openWindowOn() sets it
    // again.
    SteppedTimer *clock = nullptr;

    Reader *reader() const { return window->reader(); }
    AutoTurn *autoTurn() const { return window->autoTurn(); }

    QString writeBook(const QString &name, int lines)
    {
        QString text;
        for (int line = 0; line < lines; ++line)
            text += QString("　　这是第%1行文字，用来把页面填满，一页放不下许多行。\n").arg(line);
        const QString path = dir.filePath(name);
        // A .bmk file of the same name is removed before the book is written, so a file left by an
        // earlier test on that name cannot carry over.
        QFile::remove(dir.filePath(QString(name).replace(".txt", ".bmk")));
        // An empty path tells the caller that the book was not written.
        if (!writeUtf8(path, text))
            return QString();
        return path;
    }

    bool openWindowOn(const QString &book)
    {
        window = std::make_unique<MainWindow>();
        // The timer is swapped in before the window is shown and a book opened, so the turning
        // never runs on the real clock.
        clock = new SteppedTimer;
        autoTurn()->setTimer(clock);
        // Waiting for the first layout keeps it from moving the offset between a test's later
        // steps.
        if (!showLaidOut(*window))
            return false;
        window->openBook(book);
        // A page length above 0 means the book is laid out and a turn has text to move over.
        return QTest::qWaitFor([this] { return reader()->getPageLength() > 0; });
    }

    // The page stays until the whole interval has passed, then moves.
    bool movesAfterExactly(std::chrono::milliseconds interval)
    {
        const int from = reader()->getCurrentOffset();
        // With 1000 ms, the offset must be unchanged at 999 ms, and the last 1 ms must move it.
        clock->advance(interval - 1ms);
        if (reader()->getCurrentOffset() != from)
            return false;
        clock->advance(1ms);
        return reader()->getCurrentOffset() != from;
    }

private slots:
    void init()
    {
        // Each test starts from a fresh config file, so every window opens at the same 400 x 300
        // size and a book breaks into pages the same way each time.
        removeConfigIni();
        const auto ini = getConfigIni();
        ini->setValue("window/rememberWin", true);
        ini->setValue("window/rect", QRect(100, 100, 400, 300));
        // One second, the shortest interval the settings allow.
        ini->setValue("window/autoTurnSeconds", 1);
    }

    void cleanup() { window.reset(); }

    void turnsOnlyOnceStartedAndUntilStopped()
    {
        // 400 lines run over many pages, so the turning never reaches the end in this test.
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        QVERIFY(!autoTurn()->isOn());
        // Before the start, 1.5 s on the clock must leave the book at offset 0.
        clock->advance(1500ms);
        QCOMPARE(reader()->getCurrentOffset(), 0);

        // Keys taken before the start, to show later that switching wrote nothing.
        const QStringList keysBefore = getConfigIni()->allKeys();
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        QVERIFY(autoTurn()->isOn());
        QCOMPARE(window->noticeLabel()->text(), QString("自动翻页：每 1 秒翻一页"));
        clock->advance(1000ms);
        QVERIFY(reader()->getCurrentOffset() > 0);
        // Length of the page now shown; after one more turn the offset is the sum of two page
        // lengths and must be greater.
        const int first = reader()->getPageLength();
        clock->advance(1000ms);
        QVERIFY(reader()->getCurrentOffset() > first);

        // The global key acts like the window's.
        window->onHotkeyPressed(HotKey::AUTO_TURN_G);
        QVERIFY(!autoTurn()->isOn());
        QCOMPARE(window->noticeLabel()->text(), QString("自动翻页已停止"));
        const int stoppedAt = reader()->getCurrentOffset();
        clock->advance(1500ms);
        QCOMPARE(reader()->getCurrentOffset(), stoppedAt);
        // Whether it turns is not kept: the next start begins with it off.
        QCOMPARE(getConfigIni()->allKeys(), keysBefore);
    }

    void holdsWhileReadingIsInterrupted_data()
    {
        QTest::addColumn<Action>("interrupt");
        QTest::addColumn<Action>("resume");
        // Each row pairs a way of leaving the reading with the matching way back.
        QTest::newRow("window hidden") << Action([](MainWindow &w) { w.onHotkeyPressed(HotKey::HIDE); })
                                       << Action([](MainWindow &w) { w.onHotkeyPressed(HotKey::SHOW); });
        QTest::newRow("window minimised") << Action([](MainWindow &w) { w.showMinimized(); })
                                          << Action([](MainWindow &w) { w.showNormal(); });
        QTest::newRow("dialog open") << Action([](MainWindow &w) { w.onHotkeyPressed(HotKey::PREFERENCE); })
                                     << Action([](MainWindow &w) { w.preferenceDialog()->close(); });
    }

    void holdsWhileReadingIsInterrupted()
    {
        QFETCH(Action, interrupt);
        QFETCH(Action, resume);
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        clock->advance(1000ms);
        QVERIFY(reader()->getCurrentOffset() > 0);

        interrupt(*window);
        // QTRY because hiding, minimising or opening a dialog may take effect only once events
        // have been processed.
        QTRY_VERIFY(autoTurn()->isPaused());
        const int heldAt = reader()->getCurrentOffset();
        // 1.5 s is more than a whole interval, so any turn made while paused would show.
        clock->advance(1500ms);
        QCOMPARE(reader()->getCurrentOffset(), heldAt);

        resume(*window);
        QTRY_VERIFY(!autoTurn()->isPaused());
        QVERIFY(autoTurn()->isOn());
        // Back at the page, the reader has a whole interval for it.
        QVERIFY(movesAfterExactly(1000ms));
        QVERIFY(reader()->getCurrentOffset() > heldAt);
    }

    void aPageTurnedByHandRestartsTheInterval_data()
    {
        QTest::addColumn<Action>("turn");
        QTest::newRow("next page key") << Action([](MainWindow &w) { w.onHotkeyPressed(HotKey::NEXT); });
        QTest::newRow("global back key") << Action([](MainWindow &w) { w.onHotkeyPressed(HotKey::BACK_G); });
        // A click turns the page only once the config allows it; the point lies inside the 400 x
        // 300 window.
        QTest::newRow("click") << Action([](MainWindow &w) {
            w.reader()->getConfig()->setClickNextPage(true);
            QTest::mouseClick(&w, Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        });
        QTest::newRow("wheel") << Action([](MainWindow &w) {
            // A vertical delta of -120 is one wheel notch downwards, which turns a page once wheel
            // turning is on.
            w.reader()->getConfig()->setWheelTurnPage(true);
            QWheelEvent event(QPointF(100, 100), w.mapToGlobal(QPoint(100, 100)), QPoint(), QPoint(0, -120),
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(&w, &event);
        });
    }

    void aPageTurnedByHandRestartsTheInterval()
    {
        QFETCH(Action, turn);
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        // In step with the turns: one has just happened.
        QVERIFY(movesAfterExactly(1000ms));
        // Partway through an interval, so a restarted timer and one left running would give
        // different times for the next turn.
        clock->advance(400ms);

        const int before = reader()->getCurrentOffset();
        turn(*window);
        QVERIFY(reader()->getCurrentOffset() != before);
        // Without the restart the next turn would come 600 ms from here.
        QVERIFY(movesAfterExactly(1000ms));
    }

    void stopsOnTheLastPage()
    {
        // 30 lines still fill more than one page, as the next check requires, yet end within a few
        // turns.
        QVERIFY(openWindowOn(writeBook("short.txt", 30)));
        QVERIFY(reader()->hasNextPage());
        QSignalSpy switched(autoTurn(), &AutoTurn::switched);
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        // At most 100 steps of one second, so turning that never stops ends the loop instead of
        // hanging it.
        for (int turn = 0; turn < 100 && autoTurn()->isOn(); ++turn)
            clock->advance(1000ms);
        QVERIFY(!autoTurn()->isOn());
        QVERIFY(!reader()->hasNextPage());
        // One switch on and one off: reaching the end stops the turning exactly once.
        QCOMPARE(switched.count(), 2);
        QCOMPARE(window->noticeLabel()->text(), QString("已到末页，自动翻页已停止"));

        // From the last page there is nothing to start.
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        QVERIFY(!autoTurn()->isOn());
        QCOMPARE(window->noticeLabel()->text(), QString("已是末页，无法自动翻页"));
    }

    void anotherBookStopsTheTurning_data()
    {
        QTest::addColumn<bool>("open");
        QTest::newRow("book closed") << false;
        QTest::newRow("another book opened") << true;
    }

    void anotherBookStopsTheTurning()
    {
        QFETCH(bool, open);
        const QString other = writeBook("other.txt", 400);
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        QVERIFY(autoTurn()->isOn());
        if (open)
            window->openBook(other);
        else
            window->onHotkeyPressed(HotKey::CLOSE);
        // Stopped at once, before the clock has moved.
        QVERIFY(!autoTurn()->isOn());
        clock->advance(1500ms);
        // In both rows the offset stays 0 through 1.5 s of clock, so no turn came after the stop.
        QCOMPARE(reader()->getCurrentOffset(), 0);
    }

    void menuEntryShowsAndSwitchesTheTurning()
    {
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        // Opens the popup menu, notes the entry's tick and chooses it.
        const auto chooseEntry = [this] {
            bool ticked = false;
            bool found = false;
            // popupMenu() returns only after the menu has closed, so the entry is read and chosen
            // inside the watcher.
            const ModalWatcher watcher(QStringLiteral("QMenu"), [&](QWidget *popup) {
                auto *menu = static_cast<QMenu *>(popup);
                for (QAction *action : menu->actions()) {
                    if (action->text() == "自动翻页") {
                        found = true;
                        ticked = action->isCheckable() && action->isChecked();
                        menu->setActiveAction(action);
                        QTest::keyClick(menu, Qt::Key_Return);
                        return;
                    }
                }
                // With no matching entry the menu is closed so that popupMenu() can return; the
                // result is then -1.
                menu->close();
            });
            window->popupMenu();
            // 1 for a ticked entry, 0 for an unticked one, -1 when none was found.
            return found ? int(ticked) : -1;
        };
        // The turning is on, so the entry shows ticked and choosing it stops the turning; the
        // second choice starts it again.
        QCOMPARE(chooseEntry(), 1);
        QVERIFY(!autoTurn()->isOn());
        QCOMPARE(chooseEntry(), 0);
        QVERIFY(autoTurn()->isOn());
    }

    void intervalFromThePreferences()
    {
        QVERIFY(openWindowOn(writeBook("long.txt", 400)));
        window->onHotkeyPressed(HotKey::AUTO_TURN);
        window->onHotkeyPressed(HotKey::PREFERENCE);
        // The preferences dialog pauses the turning while it is open, like any other dialog.
        QTRY_VERIFY(autoTurn()->isPaused());
        auto *seconds = window->preferenceDialog()->findChild<QSpinBox *>("sb_auto_turn_seconds");
        QVERIFY(seconds);
        QCOMPARE(seconds->value(), 1);
        // The spin box takes effect at once, on the interval and in the config file, without the
        // dialog being accepted.
        seconds->setValue(2);
        QVERIFY(autoTurn()->interval() == 2000ms);
        QCOMPARE(getConfigIni()->value("window/autoTurnSeconds").toInt(), 2);

        window->preferenceDialog()->close();
        QTRY_VERIFY(!autoTurn()->isPaused());
        // After the dialog closes, the next turn waits the whole new interval of 2 s.
        QVERIFY(movesAfterExactly(2000ms));
    }
};

QTEST_MAIN(TestAutoTurnWindow)
#include "tst_autoturnwindow.moc"
