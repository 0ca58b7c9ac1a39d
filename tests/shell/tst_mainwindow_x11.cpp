#include "programunderx11.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

class TestMainWindowX11 : public QObject
{
    Q_OBJECT

private slots:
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
        const QString hints = ProgramUnderX11::run("xprop", {"-id", reader.window(), "_MOTIF_WM_HINTS"});
        // flags (decorations) = 2, decorations = 0: the window manager draws no frame.
        QVERIFY2(hints.contains(QRegularExpression("=\\s*0x[0-9a-f]*2,\\s*0x[0-9a-f]+,\\s*0x0\\b")), qPrintable(hints));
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

        ProgramUnderX11::xdotool({"mousemove", "400", "350", "sleep", "0.3", "mousedown", "1", "sleep", "0.1",
                                  "mousemove", "420", "360", "sleep", "0.1", "mousemove", "450", "390",
                                  "sleep", "0.1", "mouseup", "1"});
        QTRY_COMPARE(reader.geometry(), QRect(250, 240, 400, 300));
        QTRY_COMPARE(reader.settings()->value("window/rect").toRect(), QRect(250, 240, 400, 300));
    }

    void findsSettingsAndTranslationBesideProgram()
    {
        ProgramUnderX11 reader;
        QDir(reader.dir()).mkdir("translations");
        QTemporaryDir scratch;
        const QString ts = scratch.filePath("t.ts");
        QFile file(ts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"zh_CN\">\n"
                   "<context><name>MainWindow</name><message><source>墨隐阅读器</source>"
                   "<translation>Translated Reader</translation></message></context>\n</TS>\n");
        file.close();
        int exitCode = -1;
        ProgramUnderX11::run(LRELEASE, {ts, "-qm", reader.dir() + "/translations/lang_zh_CN.qm"}, &exitCode);
        QCOMPARE(exitCode, 0);
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(300, 100, 320, 240));
        }
        QVERIFY(reader.start("Translated Reader"));
        QTRY_COMPARE(reader.geometry(), QRect(300, 100, 320, 240));
    }

    void startsWithoutTranslation()
    {
        ProgramUnderX11 reader;
        QVERIFY(!QFile::exists(reader.dir() + "/translations"));
        QVERIFY(reader.start());
        QVERIFY(reader.running());
    }
};

QTEST_GUILESS_MAIN(TestMainWindowX11)
#include "tst_mainwindow_x11.moc"
