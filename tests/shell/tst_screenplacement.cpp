/*
 * Checks how a stored window rectangle is fitted onto the screens: ScreenPlacement::fitted is fed
 * screen layouts as plain rectangles and must return the expected place, and MainWindow is shown
 * to see that an off-screen place is corrected both at start and after a screen change. Each test
 * first removes the settings file, and the window tests read back the rectangle the window stores
 * under window/rect.
 */
#include "config/configini.h"
#include "shell/mainwindow.h"
#include "shell/screenplacement.h"
#include "freshconfig.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

using Screens = QVector<QRect>;

class TestScreenPlacement : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeConfigIni(); }

    void storedPlaceFitsScreens_data()
    {
        QTest::addColumn<Screens>("screens");
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("placed");

        const Screens one{QRect(0, 0, 1440, 900)};
        const Screens pair{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1920, 1080)};
        // A screen left of the primary one, so valid places have negative x.
        const Screens leftOfPrimary{QRect(-1280, 0, 1280, 1024), QRect(0, 0, 1920, 1080)};
        const Screens abovePrimary{QRect(0, -1080, 1920, 1080), QRect(0, 0, 1920, 1080)};
        const Screens unequal{QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
        // A third of the single screen each way, centred.
        const QRect firstStart(480, 300, 480, 300);

        QTest::newRow("fully visible") << one << QRect(100, 120, 400, 300) << QRect(100, 120, 400, 300);
        // Enough of the top stays on screen to grab it, so the place is kept even though the rest
        // hangs off.
        QTest::newRow("grip on screen, rest hanging off") << one << QRect(1300, 700, 400, 300)
                                                         << QRect(1300, 700, 400, 300);
        // Too little of the top shows: x is pulled back until the whole width fits, 1440 - 400 =
        // 1040.
        QTest::newRow("too little of the top on screen") << one << QRect(1400, 100, 400, 300)
                                                        << QRect(1040, 100, 400, 300);
        QTest::newRow("top above the screen") << one << QRect(100, -20, 400, 300) << QRect(100, 0, 400, 300);
        // Clamped to the last place the whole window fits: 1440 - 400 = 1040 and 900 - 300 = 600.
        QTest::newRow("far beyond the bottom right") << one << QRect(50000, 50000, 400, 300)
                                                    << QRect(1040, 600, 400, 300);
        QTest::newRow("far beyond the top left") << one << QRect(-50000, -50000, 400, 300)
                                                << QRect(0, 0, 400, 300);
        QTest::newRow("on the second of two screens") << pair << QRect(2500, 300, 800, 600)
                                                     << QRect(2500, 300, 800, 600);
        // The remaining screen takes the window at its right edge: 1920 - 800 = 1120.
        QTest::newRow("on a second screen that is gone") << Screens{pair.first()} << QRect(2500, 300, 800, 600)
                                                        << QRect(1120, 300, 800, 600);
        QTest::newRow("across two screens") << pair << QRect(1500, 100, 1000, 500) << QRect(1500, 100, 1000, 500);
        QTest::newRow("on a screen at negative x") << leftOfPrimary << QRect(-900, 200, 400, 300)
                                                  << QRect(-900, 200, 400, 300);
        QTest::newRow("left of a screen at negative x") << leftOfPrimary << QRect(-3000, 200, 400, 300)
                                                       << QRect(-1280, 200, 400, 300);
        QTest::newRow("above a screen at negative y") << abovePrimary << QRect(100, -2000, 400, 300)
                                                     << QRect(100, -1080, 400, 300);
        // The nearest screen is the second one: x becomes 3200 - 1000 = 2200, and y becomes its
        // top, 0, since 1060 rows cannot fit in 1024.
        QTest::newRow("taller than the nearest screen") << unequal << QRect(4000, 50, 1000, 1060)
                                                       << QRect(2200, 0, 1000, 1060);
        // The available area starts below a panel, so the top edge moves down to 28.
        QTest::newRow("under a panel at the top") << Screens{QRect(0, 28, 1440, 872)} << QRect(100, 0, 400, 300)
                                                 << QRect(100, 28, 400, 300);
        QTest::newRow("thin but reachable by a resize") << one << QRect(100, 100, 400, 20)
                                                       << QRect(100, 100, 400, 20);
        // Sizes that cannot be used fall back to the start place, on one screen 1440 / 3 = 480 by
        // 900 / 3 = 300, centred at ((1440 - 480) / 2, (900 - 300) / 2).
        QTest::newRow("huge") << one << QRect(0, 0, 100000, 100000) << firstStart;
        QTest::newRow("wider than all screens") << one << QRect(10, 10, 2000, 500) << firstStart;
        QTest::newRow("zero size") << one << QRect(100, 100, 0, 0) << firstStart;
        QTest::newRow("negative size") << one << QRect(100, 100, -50, -40) << firstStart;
        QTest::newRow("smaller than a resize allows") << one << QRect(100, 100, 30, 30) << firstStart;
        // The start place goes on the nearest screen: a third of 1800 by 1200 is 600 by 400,
        // centred at 1200 + (1800 - 600) / 2 = 1800 and (1200 - 400) / 2 = 400.
        QTest::newRow("huge, nearest the second screen") << Screens{QRect(0, 0, 1200, 900), QRect(1200, 0, 1800, 1200)}
                                                        << QRect(2000, 100, 0, 0) << QRect(1800, 400, 600, 400);
        // With no screens to fit against, the stored place is returned unchanged.
        QTest::newRow("no screens known") << Screens{} << QRect(50000, 50000, 400, 300)
                                         << QRect(50000, 50000, 400, 300);
    }

    void storedPlaceFitsScreens()
    {
        QFETCH(Screens, screens);
        QFETCH(QRect, stored);
        QFETCH(QRect, placed);
        QCOMPARE(ScreenPlacement::fitted(stored, screens), placed);
    }

    void startsOnScreenFromStoredPlaceOffScreen()
    {
        getConfigIni()->setValue("window/rememberWin", true);
        getConfigIni()->setValue("window/rect", QRect(50000, 50000, 400, 300));
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        // The stored place counts the frame, so the whole frame must lie in the available area
        // while the size stays 400 by 300.
        QVERIFY(room.contains(window.frameGeometry()));
        QCOMPARE(window.size(), QSize(400, 300));
        // The corrected place is written back, so the next start does not begin off screen again.
        QTRY_COMPARE(getConfigIni()->value("window/rect").toRect(), window.frameGeometry());
    }

    void screenChangeBringsWindowBack()
    {
        MainWindow window;
        window.resize(400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(5000, 5000);
        QTRY_COMPARE(window.frameGeometry().topLeft(), QPoint(5000, 5000));
        // The window stays put until the screens say they changed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(5000, 5000));

        QScreen *screen = QGuiApplication::primaryScreen();
        // Emitting the screen's signal directly makes the window react as it would to a real
        // change of screens.
        emit screen->availableGeometryChanged(screen->availableGeometry());
        QTRY_VERIFY(screen->availableGeometry().contains(window.frameGeometry()));
        QCOMPARE(window.size(), QSize(400, 300));
        QTRY_COMPARE(getConfigIni()->value("window/rect").toRect(), window.frameGeometry());
    }
};

QTEST_MAIN(TestScreenPlacement)
#include "tst_screenplacement.moc"
