#include "programunderx11.h"

#include "savedplace.h"

#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// The whole program under a real X server: keys from outside, global keys
// while another client has the focus, and the popup menu.
class TestReaderX11 : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir books;
    QString bookPath;
    std::unique_ptr<ProgramUnderX11> reader;

    int savedOffset() const { return savedOffsetIn(bookPath); }

    static void key(const QString &keys)
    {
        ProgramUnderX11::xdotool({"key", keys});
    }

private slots:
    void init()
    {
        bookPath = books.filePath("novel.txt");
        QFile::remove(books.filePath("novel.bmk"));
        QVERIFY(ProgramUnderX11::writeLongBook(bookPath));

        reader = std::make_unique<ProgramUnderX11>();
        reader->opensAtStart(bookPath);
        reader->settings()->setValue("window/autoTurnSeconds", 1);
        QVERIFY(reader->start());
        QTRY_COMPARE(reader->geometry(), QRect(100, 100, 400, 300));
        QTRY_VERIFY(QFile::exists(books.filePath("novel.bmk")));
        // The first page is laid out once the window has painted and the
        // relayout delay has passed; a turn before that has no page to turn.
        QVERIFY(reader->waitForText());
        QCOMPARE(savedOffset(), 0);
    }

    void cleanup() { reader.reset(); }

    void windowKeyTurnsPage()
    {
        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader->window()});
        key("Right");
        QTRY_VERIFY(savedOffset() > 0);
        key("Left");
        QTRY_COMPARE(savedOffset(), 0);
    }

    void globalKeysWorkWhileAnotherClientHasFocus()
    {
        QLineEdit other;
        QVERIFY(ProgramUnderX11::focusOtherClient(other));

        key("ctrl+alt+Right");
        QTRY_VERIFY(savedOffset() > 0);

        key("ctrl+alt+Down");
        QTRY_VERIFY(!ProgramUnderX11::run("xwininfo", {"-id", reader->window()}).contains("IsViewable"));
        key("ctrl+alt+Up");
        QTRY_VERIFY(ProgramUnderX11::run("xwininfo", {"-id", reader->window()}).contains("IsViewable"));
        QVERIFY(other.text().isEmpty());
    }

    void autoTurnKeysStartAndStopTheTurning()
    {
        QLineEdit other;
        QVERIFY(ProgramUnderX11::focusOtherClient(other));

        key("ctrl+alt+a");
        QTRY_VERIFY_WITH_TIMEOUT(savedOffset() > 0, 4000);
        const int first = savedOffset();
        QTRY_VERIFY_WITH_TIMEOUT(savedOffset() > first, 4000);
        QVERIFY(other.text().isEmpty());

        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader->window()});
        key("a");
        QTest::qWait(500);
        const int stoppedAt = savedOffset();
        QTest::qWait(1800);
        QCOMPARE(savedOffset(), stoppedAt);
    }

    void popupMenuRunsChosenEntry()
    {
        ProgramUnderX11::xdotool({"mousemove", "250", "250", "sleep", "0.2", "click", "3", "sleep", "0.5"});
        // Down walks the entries, separators skipped: the eleventh is 下一页
        // (the encoding submenu stands after 关闭文件).
        QStringList keys{"key", "--delay", "50"};
        for (int i = 0; i < 11; ++i)
            keys << "Down";
        keys << "Return";
        ProgramUnderX11::xdotool(keys);
        QTRY_VERIFY(savedOffset() > 0);
    }

    void signalEndsProgramLikeExit_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("SIGTERM") << int(SIGTERM);
        QTest::newRow("SIGHUP") << int(SIGHUP);
        QTest::newRow("SIGINT") << int(SIGINT);
    }

    void signalEndsProgramLikeExit()
    {
        QFETCH(int, signal);
        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader->window()});
        key("Right");
        QTRY_VERIFY(savedOffset() > 0);
        key("Right Right Right");
        QTest::qWait(300);
        QProcess &program = reader->program();
        QCOMPARE(::kill(pid_t(program.processId()), signal), 0);
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
        // Ended through the event loop, so the place was written on the way out.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        QVERIFY(savedOffset() > 0);
    }

    void popupMenuLastEntryExitsCleanly()
    {
        ProgramUnderX11::xdotool({"mousemove", "250", "250", "sleep", "0.2", "click", "3", "sleep", "0.5"});
        // Up from the top wraps round to the last entry, 退出.
        ProgramUnderX11::xdotool({"key", "--delay", "50", "Up", "Return"});
        QProcess &program = reader->program();
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
    }
};

QTEST_MAIN(TestReaderX11)
#include "tst_reader_x11.moc"
