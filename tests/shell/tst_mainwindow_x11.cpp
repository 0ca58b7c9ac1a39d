/*
 * Runs the built program as a separate process under the test's private X server through
 * ProgramUnderX11, seeding its settings file before each start. The tests then read the result
 * from outside the program: the window's geometry and depth, its Motif hints through xprop, and
 * the rect line in the ini file. xrandr and xdotool change the screen or drag the window, and
 * lrelease builds a translation beside the program. Each test makes its own ProgramUnderX11 with
 * its own directory, while the screen size is shared between tests and is put back by the test
 * that changes it.
 */
#include "programunderx11.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

    static QString rectLine(const ProgramUnderX11 &reader)
    {
        // Reads the raw ini text, so a test can compare the exact stored line and not only the
        // parsed QRect. It returns an empty string when the file cannot be opened or has no rect=
        // line.
        QFile ini(reader.dir() + "/myconfig.ini");
        if (!ini.open(QIODevice::ReadOnly))
            return QString();
        const QStringList lines = QString::fromUtf8(ini.readAll()).split('\n');
        for (const QString &line : lines)
            if (line.startsWith("rect="))
                return line;
        return QString();
    }

private slots:
    // A stored place is seeded, so the window should appear exactly there before its depth and
    // hints are checked.
    void borderlessTranslucentWindowAtStoredPlace()
    {
        ProgramUnderX11 reader;
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(100, 120, 400, 300));
        }
        QVERIFY(reader.start());
        QTRY_COMPARE(reader.geometry(), QRect(100, 120, 400, 300));
        // A 32-bit visual is what lets the desktop show through the background.
        QVERIFY2(reader.windowInfo().contains(QRegularExpression("Depth:\\s+32")), qPrintable(reader.windowInfo()));
        // Asks the X server for the window's Motif hints property, which window managers read to
        // decide whether to draw a frame.
        const QString hints = ProgramUnderX11::run("xprop", {"-id", reader.window(), "_MOTIF_WM_HINTS"});
        // flags (decorations) = 2, decorations = 0: the window manager draws no frame.
        QVERIFY2(hints.contains(QRegularExpression("=\\s*0x[0-9a-f]*2,\\s*0x[0-9a-f]+,\\s*0x0\\b")), qPrintable(hints));
    }

    // The private server has one 1440 x 900 screen and no panels.
    void storedPlaceComesBackOnScreen_data()
    {
        // Each row pairs a seeded rect with the geometry the window must come up with on the 1440
        // x 900 screen.
        QTest::addColumn<QRect>("stored");
        QTest::addColumn<QRect>("shown");
        QTest::newRow("on screen") << QRect(100, 120, 400, 300) << QRect(100, 120, 400, 300);
        // Moved to the bottom-right corner: 1040 = 1440 - 400 and 600 = 900 - 300, with the size
        // kept.
        QTest::newRow("on a monitor since unplugged") << QRect(50000, 50000, 400, 300) << QRect(1040, 600, 400, 300);
        // Only x is pulled in to 0; y = 300 already fits because 300 + 300 <= 900.
        QTest::newRow("left of the screen") << QRect(-2000, 300, 400, 300) << QRect(0, 300, 400, 300);
        // Both the size and the place change: the window comes up at 480 x 300 with its corner at
        // (480, 300).
        QTest::newRow("absurd size") << QRect(200, 200, 100000, 100000) << QRect(480, 300, 480, 300);
    }

    void storedPlaceComesBackOnScreen()
    {
        QFETCH(QRect, stored);
        QFETCH(QRect, shown);
        ProgramUnderX11 reader;
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", stored);
        }
        // Captured before the start, so the line written by QSettings can be compared with the one
        // left after the program has run.
        const QString storedLine = rectLine(reader);
        QVERIFY(storedLine.startsWith("rect=@Rect("));
        QVERIFY(reader.start());
        QTRY_COMPARE(reader.geometry(), shown);
        // An unchanged place must keep its text byte for byte; a corrected place must be written
        // back as the rect shown.
        if (shown == stored) {
            // Whatever start-up writes, a place left alone keeps its text.
            QTest::qWait(500);
            QCOMPARE(rectLine(reader), storedLine);
        } else {
            QTRY_COMPARE(reader.settings()->value("window/rect").toRect(), shown);
        }
    }

    void screenShrinkingUnderWindowBringsItBack()
    {
        ProgramUnderX11 reader;
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(1100, 300, 400, 300));
        }
        QVERIFY(reader.start());
        QTRY_COMPARE(reader.geometry(), QRect(1100, 300, 400, 300));

        // Xvfb calls its only output "screen". The later tests get the
        // screen back as it was, whatever happens here.
        struct FullScreenAfterwards
        {
            // Runs on every exit from the test, including an early return from a failed QCOMPARE,
            // so later tests always get the full 1440 x 900 screen back.
            ~FullScreenAfterwards()
            {
                ProgramUnderX11::run("xrandr", {"--output", "screen", "--mode", "1440x900", "--fb", "1440x900"});
            }
        } restore;
        int exitCode = -1;
        // Defines a 1024 x 768 mode named smaller; each of the three xrandr steps must succeed
        // before the geometry check means anything.
        ProgramUnderX11::run("xrandr", {"--newmode", "smaller", "0", "1024", "0", "0", "0", "768", "0", "0", "0"},
                             &exitCode);
        QCOMPARE(exitCode, 0);
        ProgramUnderX11::run("xrandr", {"--addmode", "screen", "smaller"}, &exitCode);
        QCOMPARE(exitCode, 0);
        ProgramUnderX11::run("xrandr", {"--output", "screen", "--mode", "smaller", "--fb", "1024x768"}, &exitCode);
        QCOMPARE(exitCode, 0);

        // The window at x = 1100 would now reach past 1024, so it moves to x = 1024 - 400 = 624; y
        // = 300 stays because 300 + 300 <= 768.
        QTRY_COMPARE(reader.geometry(), QRect(624, 300, 400, 300));
        QTRY_COMPARE(reader.settings()->value("window/rect").toRect(), QRect(624, 300, 400, 300));
    }

    void dragMovesWindowAndStoresPlace()
    {
        ProgramUnderX11 reader;
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(200, 200, 400, 300));
        }
        QVERIFY(reader.start());
        QTRY_COMPARE(reader.geometry(), QRect(200, 200, 400, 300));

        // Presses at (400, 350) inside the window and releases at (450, 390). The sleeps give the
        // program time to see each step.
        ProgramUnderX11::xdotool({"mousemove", "400", "350", "sleep", "0.3", "mousedown", "1", "sleep", "0.1",
                                  "mousemove", "420", "360", "sleep", "0.1", "mousemove", "450", "390",
                                  "sleep", "0.1", "mouseup", "1"});
        // The drag's offset of (50, 40) moves the window from (200, 200) to (250, 240).
        QTRY_COMPARE(reader.geometry(), QRect(250, 240, 400, 300));
        QTRY_COMPARE(reader.settings()->value("window/rect").toRect(), QRect(250, 240, 400, 300));
    }

    void findsSettingsAndTranslationBesideProgram()
    {
        ProgramUnderX11 reader;
        // The translation directory is made beside the program, since that is where the test
        // expects it to be looked up.
        QDir(reader.dir()).mkdir("translations");
        QTemporaryDir scratch;
        const QString ts = scratch.filePath("t.ts");
        QFile file(ts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // A one-message translation file that maps the window's source title to "Translated
        // Reader", so the window's title shows whether the translation was loaded.
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"zh_CN\">\n"
                   "<context><name>MainWindow</name><message><source>墨隐阅读器</source>"
                   "<translation>Translated Reader</translation></message></context>\n</TS>\n");
        file.close();
        int exitCode = -1;
        // LRELEASE is the tool's path; it compiles the .ts into the lang_zh_CN.qm file inside the
        // new translations directory.
        ProgramUnderX11::run(LRELEASE, {ts, "-qm", reader.dir() + "/translations/lang_zh_CN.qm"}, &exitCode);
        QCOMPARE(exitCode, 0);
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(300, 100, 320, 240));
        }
        // The translated title is handed to start, and the geometry check then confirms the
        // settings beside the program were read too.
        QVERIFY(reader.start("Translated Reader"));
        QTRY_COMPARE(reader.geometry(), QRect(300, 100, 320, 240));
    }

    void startsWithoutTranslation()
    {
        ProgramUnderX11 reader;
        // Makes sure no translations directory exists, so the start runs without any .qm file.
        QVERIFY(!QFile::exists(reader.dir() + "/translations"));
        QVERIFY(reader.start());
        QVERIFY(reader.running());
    }
};

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
