/*
 * Tests MainWindow and the helpers around it: dialog fitting, WindowEdges hit-testing and resize
 * arithmetic, the hover boost of a nearly transparent background, window flags, start-up work
 * deferred past the first paint, the progress line under the page, the stored window place,
 * compiled-in icons and DelayRun's merging of triggers. init removes the configuration file before
 * every test. Settings are written through getConfigIni before the window is constructed, and the
 * checks that follow construction rely on them being in effect.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "hotkeys/qxtglobalshortcutprivate.h"
#include "shell/delayrun.h"
#include "shell/dialogscreenfit.h"
#include "shell/mainwindow.h"
#include "whatsnewdlg.h"
#include "shell/windowedges.h"
#include "bookfiles.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QCheckBox>

#include <QCursor>
#include <QDialog>
#include <QScreen>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

// Lets Region serve as a QTest data column read with QFETCH.
Q_DECLARE_METATYPE(WindowEdges::Region)

namespace {

// How far the window's start-up had got when its first paint came; or,
// keeping every paint from the window, a window that is never painted.
class FirstPaintProbe : public QObject
{
public:
    // Installs itself as an event filter on the window, so it sees each paint before the window
    // does.
    explicit FirstPaintProbe(MainWindow *window, bool keepPaintsAway = false)
        : m_window(window)
        , m_keepPaintsAway(keepPaintsAway)
    {
        window->installEventFilter(this);
    }

    bool painted = false;
    // Counts the paints swallowed when keepPaintsAway is set.
    int paintsKeptAway = 0;
    // Snapshot taken at the first paint: was the update dialog made yet.
    bool updateDialogMade = false;
    // Snapshot at the first paint of globalKeysAskedOf.
    int globalKeysAsked = 0;
    // Snapshot at the first paint: was window/rect already in the configuration.
    bool placeStored = false;

    // Adding held shortcuts to refused ones counts every global key asked for whether or not it
    // was granted, so the total can be compared with HotKey::bindings.size().
    static int globalKeysAskedOf(const MainWindow *window)
    {
        // Each one is either held now or was refused by this session.
        return QxtGlobalShortcutPrivate::shortcuts.size() + window->hotKeyManager()->refusedGlobalKeys().size();
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events other than the window's paints pass through untouched.
        if (watched != m_window || event->type() != QEvent::Paint)
            return false;
        // Returning true swallows the paint, so the window behaves as one that is shown but never
        // painted.
        if (m_keepPaintsAway) {
            ++paintsKeptAway;
            return true;
        }
        // Only the first paint is recorded, so work done after it cannot alter the snapshot.
        if (!painted) {
            painted = true;
            updateDialogMade = m_window->updateDialog() != nullptr;
            globalKeysAsked = globalKeysAskedOf(m_window);
            placeStored = getConfigIni()->contains(QStringLiteral("window/rect"));
        }
        return false;
    }

private:
    MainWindow *m_window;
    bool m_keepPaintsAway;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void init() { removeConfigIni(); }

    // Dialogs sized in 96-DPI pixels, shown on a smaller screen (or a scaled
    // one), fit on it with their top left corner visible.
    void dialogsFitTheScreen_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QPoint>("place");
        QTest::newRow("taller than the screen") << QSize(300, 2000) << QPoint(10, 10);
        QTest::newRow("wider than the screen") << QSize(3000, 200) << QPoint(10, 10);
        QTest::newRow("hanging off the bottom right") << QSize(300, 200) << QPoint(5000, 5000);
        QTest::newRow("above and left of the screen") << QSize(300, 200) << QPoint(-900, -900);
        QTest::newRow("already fitting") << QSize(300, 200) << QPoint(40, 50);
    }

    // The filter is installed across the application only for the show and removed right after, so
    // no other test is affected.
    void dialogsFitTheScreen()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, place);
        DialogScreenFit fit;
        qApp->installEventFilter(&fit);
        QDialog dialog;
        dialog.resize(size);
        dialog.move(place);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        qApp->removeEventFilter(&fit);
        const QRect room = dialog.screen()->availableGeometry();
        QVERIFY2(room.contains(dialog.frameGeometry()),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(dialog.x()).arg(dialog.y()).arg(dialog.width()).arg(dialog.height())));
        // A requested rectangle that already fits, such as 300x200 at (40,50), must be left
        // exactly where it was put.
        if (room.contains(QRect(place, size)))
            QCOMPARE(dialog.frameGeometry().topLeft(), place);
    }

    void edgeRegions_data()
    {
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("y");
        QTest::addColumn<WindowEdges::Region>("region");
        QTest::addColumn<Qt::CursorShape>("shape");
        // The edges a compositor is asked to follow when the drag is its own.
        QTest::addColumn<int>("edges");
        // Plain ints, so the edges can be OR-ed into the int column.
        const int L = Qt::LeftEdge, T = Qt::TopEdge, R = Qt::RightEdge, B = Qt::BottomEdge;
        // A 200 x 100 frame.
        QTest::newRow("top-left") << 5 << 5 << WindowEdges::TopLeft << Qt::SizeFDiagCursor << (T | L);
        // These rows pin the zone boundaries: (9,9) is still the corner, (10,5) and the mirrored
        // (190,95) fall in the interior, and (11,5) is top again.
        QTest::newRow("top-left edge") << 9 << 9 << WindowEdges::TopLeft << Qt::SizeFDiagCursor << (T | L);
        QTest::newRow("bottom-left") << 0 << 95 << WindowEdges::BottomLeft << Qt::SizeBDiagCursor << (B | L);
        QTest::newRow("left") << 3 << 50 << WindowEdges::Left << Qt::SizeHorCursor << L;
        QTest::newRow("top-right") << 195 << 2 << WindowEdges::TopRight << Qt::SizeBDiagCursor << (T | R);
        QTest::newRow("bottom-right") << 191 << 91 << WindowEdges::BottomRight << Qt::SizeFDiagCursor << (B | R);
        QTest::newRow("right") << 199 << 50 << WindowEdges::Right << Qt::SizeHorCursor << R;
        QTest::newRow("top") << 100 << 0 << WindowEdges::Top << Qt::SizeVerCursor << T;
        QTest::newRow("bottom") << 100 << 99 << WindowEdges::Bottom << Qt::SizeVerCursor << B;
        QTest::newRow("x=10 along top is interior") << 10 << 5 << WindowEdges::Interior << Qt::ArrowCursor << 0;
        QTest::newRow("right=10 along bottom is interior") << 190 << 95 << WindowEdges::Interior << Qt::ArrowCursor << 0;
        QTest::newRow("x=11 along top") << 11 << 5 << WindowEdges::Top << Qt::SizeVerCursor << T;
        QTest::newRow("inside") << 100 << 50 << WindowEdges::Interior << Qt::ArrowCursor << 0;
        QTest::newRow("just inside left") << 10 << 50 << WindowEdges::Interior << Qt::ArrowCursor << 0;
    }

    void edgeRegions()
    {
        QFETCH(int, x);
        QFETCH(int, y);
        QFETCH(WindowEdges::Region, region);
        QFETCH(Qt::CursorShape, shape);
        QFETCH(int, edges);
        // All three helpers are pure functions of the point and frame size, so no window is
        // needed.
        QCOMPARE(WindowEdges::regionAt(x, y, 200, 100), region);
        QCOMPARE(WindowEdges::cursorFor(region), shape);
        QCOMPARE(int(WindowEdges::edgesOf(region)), edges);
    }

    // Hover events are sent straight to the window, and each move sets the region and cursor
    // afresh.
    void hoverSetsRegionAndCursor()
    {
        MainWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QHoverEvent corner(QEvent::HoverMove, QPointF(5, 5), QPointF(50, 50));
        QApplication::sendEvent(&window, &corner);
        QCOMPARE(window.currentRegion(), WindowEdges::TopLeft);
        QCOMPARE(window.cursor().shape(), Qt::SizeFDiagCursor);
        QHoverEvent top(QEvent::HoverMove, QPointF(10, 5), QPointF(5, 5));
        QApplication::sendEvent(&window, &top);
        QCOMPARE(window.currentRegion(), WindowEdges::Interior);
        QCOMPARE(window.cursor().shape(), Qt::ArrowCursor);
    }

    void resizeRefusedOnlyWhenBothSidesTooSmall_data()
    {
        QTest::addColumn<WindowEdges::Region>("region");
        QTest::addColumn<QPoint>("cursor");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QRect>("result");
        // With right and bottom at 299, dragging the bottom-right corner to (129,129) gives 30x30
        // and is refused, while (130,129) gives 31x30 and is accepted; the "narrow but tall" row
        // is 20 wide and still accepted because its height stays 200.
        const QRect frame(100, 100, 200, 200); // right 299, bottom 299
        QTest::newRow("narrow but tall") << WindowEdges::Right << QPoint(119, 250) << true << QRect(100, 100, 20, 200);
        QTest::newRow("both 30") << WindowEdges::BottomRight << QPoint(129, 129) << false << frame;
        QTest::newRow("31 wide, 30 high") << WindowEdges::BottomRight << QPoint(130, 129) << true
                                         << QRect(100, 100, 31, 30);
        QTest::newRow("top-left corner") << WindowEdges::TopLeft << QPoint(50, 60) << true
                                        << QRect(QPoint(50, 60), QPoint(299, 299));
        QTest::newRow("bottom edge ignores x") << WindowEdges::Bottom << QPoint(5, 350) << true
                                              << QRect(QPoint(100, 100), QPoint(299, 350));
        QTest::newRow("top edge, short but wide") << WindowEdges::Top << QPoint(0, 280) << true
                                       << QRect(QPoint(100, 280), QPoint(299, 299));
    }

    void resizeRefusedOnlyWhenBothSidesTooSmall()
    {
        QFETCH(WindowEdges::Region, region);
        QFETCH(QPoint, cursor);
        QFETCH(bool, accepted);
        QFETCH(QRect, result);
        QRect frame(100, 100, 200, 200);
        // resizedFrame reports acceptance and edits the frame in place, leaving it as it was on
        // refusal.
        QCOMPARE(WindowEdges::resizedFrame(frame, region, cursor), accepted);
        QCOMPARE(frame, result);
    }

    void hoverBoostRaisesNearlyInvisibleBackground()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("window/translucent", 3);
            ini->setValue("window/bgType", 0);
        }
        MainWindow window;
        window.setGeometry(100, 100, 300, 200);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // 3 per cent gives 3*255/100 = 7 in integer arithmetic.
        QCOMPARE(window.paintedBackground().alpha(), 3 * 255 / 100);

        QCursor::setPos(window.frameGeometry().center());
        // With the pointer over the window, 6 points are added: 9*255/100 = 22; moving away
        // returns it to 7.
        QTRY_COMPARE_WITH_TIMEOUT(window.paintedBackground().alpha(), (6 + 3) * 255 / 100, 1000);
        QCursor::setPos(window.frameGeometry().bottomRight() + QPoint(50, 50));
        QTRY_COMPARE_WITH_TIMEOUT(window.paintedBackground().alpha(), 7, 1000);
    }

    void noHoverBoostAboveFivePercent()
    {
        getConfigIni()->setValue("window/translucent", 6);
        MainWindow window;
        window.setGeometry(100, 100, 300, 200);
        QCursor::setPos(window.frameGeometry().center());
        // monitorCursor is called directly instead of waiting for the window to poll the pointer.
        window.monitorCursor();
        QCOMPARE(window.paintedBackground().alpha(), 6 * 255 / 100);
    }

    // At exactly five per cent the background still counts as nearly
    // invisible, so the pointer over the window raises it.
    void hoverBoostAtExactlyFivePercent()
    {
        getConfigIni()->setValue("window/translucent", MainWindow::HoverBoostThreshold);
        MainWindow window;
        window.setGeometry(100, 100, 300, 200);
        QCursor::setPos(window.frameGeometry().center());
        window.monitorCursor();
        // Five plus the six-point boost: 11*255/100 = 28.
        QCOMPARE(window.paintedBackground().alpha(), (6 + 5) * 255 / 100);
    }

    void wholeWindowTypeUsesWindowOpacity()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("window/translucent", 40);
            ini->setValue("window/bgType", 1);
        }
        MainWindow window;
        // With bgType 1 the whole window carries the 40 per cent as opacity, and the background is
        // painted opaque so the fade is not applied twice.
        QCOMPARE(window.windowOpacity(), 0.4);
        QCOMPARE(window.paintedBackground().alpha(), 255);
    }

    // Frameless, no shadow and translucent are checked here only with isTop set.
    void borderlessTranslucentAndTopMostAsConfigured()
    {
        getConfigIni()->setValue("window/isTop", true);
        MainWindow window;
        QVERIFY(window.windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(window.windowFlags() & Qt::NoDropShadowWindowHint);
        QVERIFY(window.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(window.testAttribute(Qt::WA_TranslucentBackground));
    }

    // What the first page does not need waits until it has been painted,
    // and then follows by itself.
    void startUpWorkFollowsTheFirstPaint()
    {
        MainWindow window;
        window.move(140, 90);
        FirstPaintProbe probe(&window);
        // Events posted during construction are flushed before the show, so nothing they trigger
        // can be mistaken for work that waits for the paint.
        QCoreApplication::processEvents();
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(probe.painted);
        // At the first paint none of the deferred work has run yet.
        QVERIFY(!probe.updateDialogMade);
        QCOMPARE(probe.globalKeysAsked, 0);
        QVERIFY(!probe.placeStored);

        // Posted by the paint, so the next turn of the event loop has it.
        QCoreApplication::processEvents();
        // One more turn of the loop is enough for all three, and storing the place does not move
        // the window from (140,90).
        QVERIFY(window.updateDialog());
        QCOMPARE(FirstPaintProbe::globalKeysAskedOf(&window), int(HotKey::bindings.size()));
        QCOMPARE(getConfigIni()->value("window/rect").toRect(), window.frameGeometry());
        QCOMPARE(window.frameGeometry().topLeft(), QPoint(140, 90));
    }

    // The update check ending while the window is hidden (hidden by its
    // key right after the start) must not end the program.
    void updateCheckEndingWhileHiddenKeepsTheProgram()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_VERIFY(window.updateDialog());
        window.hide();
        // Watches for the signal that would end a program running its own loop.
        QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
        // Qt tells of a last window closing only inside the application's
        // own loop, which is where the check ends in the program.
        QTimer::singleShot(0, &window, [&window] {
            window.updateDialog()->reject();
            QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
        });
        QCoreApplication::exec();
        QCOMPARE(lastClosed.count(), 0);
    }

    // Shown but never painted (as on another workspace), the window still
    // binds its keys and checks for updates.
    void startUpWorkComesWithoutAPaint()
    {
        MainWindow window;
        // Every paint is swallowed, so the work must arrive by some path other than the paint.
        FirstPaintProbe probe(&window, true);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The long timeout allows for that path being slower than a paint.
        QTRY_VERIFY_WITH_TIMEOUT(window.updateDialog(), 10000);
        QVERIFY(probe.paintsKeptAway > 0);
        QCOMPARE(FirstPaintProbe::globalKeysAskedOf(&window), int(HotKey::bindings.size()));
        QCOMPARE(getConfigIni()->value("window/rect").toRect(), window.frameGeometry());
    }

    // Turned on in the preferences, the line shows under the page's text,
    // faded, at the right; the text keeps above it.
    void progressLineShowsUnderTheText()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("novel.txt");
        // A 6-character heading, a newline and 3000 characters: 3007 in all.
        QVERIFY(writeUtf8(path, QStringLiteral("第一章 开端\n") + QString(3000, QChar(0x4E00))));

        const QColor paper(Qt::white);
        const QColor ink(0, 0, 255);
        {
            const auto ini = getConfigIni();
            ini->setValue("font/font", testFont());
            ini->setValue("font/color", ink);
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(100, 100, 360, 240));
        }
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.openBook(path);
        Reader *reader = window.reader();
        QTRY_COMPARE(reader->getBook()->getContents()->size(), 1);
        // 1500 of 3007 characters.
        reader->jumpToPosition(1500);
        const QRect page = reader->getConfig()->pageRect;
        QVERIFY(page.height() > 150);
        // With the progress line off, the text fills the whole page.
        QCOMPARE(reader->textRect(), page);

        window.onHotkeyPressed(HotKey::PREFERENCE);
        QVERIFY(window.preferenceDialog());
        // The checkbox is found by object name, and its click takes effect on the reader's config
        // at once, with no accept.
        window.preferenceDialog()->findChild<QCheckBox *>("cb_show_progress")->click();
        QVERIFY(reader->getConfig()->showProgress);
        window.preferenceDialog()->close();
        const QRect text = reader->textRect();
        // Turning the line on shrinks the text rectangle to leave room beneath it.
        QVERIFY(text.bottom() < page.bottom());
        // 1500 of 3007 is 49.88 per cent, expected here as "49.8%".
        QCOMPARE(reader->progressText(), QStringLiteral("第一章 开端 · 49.8%"));

        const QImage image = window.grab().toImage();
        bool textInk = false;
        int footInk = 0;
        int leftmost = INT_MAX;
        // Every pixel that is not paper must lie inside the page; those down to the text's bottom
        // must include the exact ink colour, and those below belong to the progress line.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                if (pixel == paper)
                    continue;
                const QByteArray where = QString("ink at %1,%2").arg(x).arg(y).toLatin1();
                QVERIFY2(page.contains(x, y), where);
                if (y <= text.bottom()) {
                    textInk = textInk || pixel == ink;
                    continue;
                }
                // Faded: never as dark as the text's own colour.
                QVERIFY2(pixel.red() > 60 && pixel.blue() == 255, where);
                ++footInk;
                leftmost = std::min(leftmost, x);
            }
        }
        QVERIFY(textInk);
        QVERIFY(footInk > 50);
        // Every line pixel lies right of the page's centre, so the line sits at the right.
        QVERIFY2(leftmost > page.center().x(), qPrintable(QString::number(leftmost)));
    }

    void movingStoresWindowRect()
    {
        MainWindow window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.move(123, 77);
        // Polled, because the place is not stored in the same turn as the move.
        QTRY_COMPARE(getConfigIni()->value("window/rect").toRect().topLeft(), QPoint(123, 77));
    }

    void iconsCompiledIn_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::newRow("launcher") << ":/ico/res/launcher.ico" << QSize(256, 256);
        QTest::newRow("launcher 48") << ":/ico/res/launcher_48.ico" << QSize(48, 48);
        QTest::newRow("launcher for macOS") << ":/ico/res/launcher.icns" << QSize(256, 256);
        QTest::newRow("delete") << ":/ico/res/delete.png" << QSize(32, 32);
    }

    void iconsCompiledIn()
    {
        QFETCH(QString, path);
        QFETCH(QSize, size);
        QVERIFY(QFile::exists(path));
        const QImage image(path);
        QVERIFY2(!image.isNull(), qPrintable(path));
        QCOMPARE(image.size(), size);
    }

    void delayRunTurnsBurstIntoOneRun()
    {
        DelayRun delay(100);
        QSignalSpy finished(&delay, &QThread::finished);
        QElapsedTimer sinceLast;
        // Eight triggers 20 ms apart form a burst of about 160 ms with no gap as long as the 100
        // ms delay, and sinceLast restarts after each one.
        for (int i = 0; i < 8; ++i) {
            delay.trigger();
            sinceLast.start();
            QTest::qWait(20);
        }
        QVERIFY(finished.wait(2000));
        // The single run came no sooner than 100 ms after the last trigger.
        QVERIFY(sinceLast.elapsed() >= 100);
        // A further wait shows that no second run follows.
        QTest::qWait(200);
        QCOMPARE(finished.count(), 1);
    }
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
