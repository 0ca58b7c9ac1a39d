/*
 * Runs the built reader as a separate process under X11 through ProgramUnderX11 and checks how it
 * starts: a book named on the command line, a second start reaching the running one, a stale
 * socket, and command-line answers. Each slot builds a fresh ProgramUnderX11, writes books and
 * settings, then checks results through the settings file, the .bmk file beside a book, and
 * xwininfo and xdotool queries. Later starts go through startAgain, whose exit status, code and
 * output streams are checked.
 */
#include "programunderx11.h"

#include "buildsettings.h"
#include "shell/singleinstance.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtTest>

#include <csignal>

// Starting the real program: books from the command line, a second start
// handing its book to the running window, a socket left by a killed reader,
// and the answers a command-line program gives.
class TestStartupX11 : public QObject
{
    Q_OBJECT

private:
    // The parent directories are made first because QFile::open does not create them; QVERIFY here
    // only returns from this helper on failure.
    static void writeBook(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 100; ++line)
            file.write(QString("　　第%1行，一本放在书架上的小说。\n").arg(line).toUtf8());
    }

    static bool viewable(const QString &window)
    {
        // xwininfo reports IsViewable only while the window is mapped, so a hidden reader reads as
        // false.
        return ProgramUnderX11::run("xwininfo", {"-id", window}).contains("IsViewable");
    }

    // With the window's own key, as the reader would hide it.
    static void hide(const ProgramUnderX11 &reader)
    {
        // The --sync focus waits until the reader has the keyboard, so the Down key reaches the
        // reader and not the previously focused window.
        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader.window()});
        ProgramUnderX11::xdotool({"key", "Down"});
    }

    static QStringList readerWindows()
    {
        // With --onlyvisible, a hidden reader does not count; ids come one per line, and an empty
        // result gives an empty list.
        return ProgramUnderX11::xdotool({"search", "--onlyvisible", "--name", "墨隐阅读器"})
            .split('\n', Qt::SkipEmptyParts);
    }

    static QString socketPath(const ProgramUnderX11 &reader)
    {
        const QString name = SingleInstance::socketNameFor(reader.programPath());
        // A name that is not absolute is joined to the temporary directory, so the check looks
        // where such a socket file would be.
        return QDir::isAbsolutePath(name) ? name : QDir(QDir::tempPath()).filePath(name);
    }

    static QProcessEnvironment withoutDisplay()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With all three removed, Qt finds no display, so the answer must be printed before any
        // window is needed.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            environment.remove(name);
        return environment;
    }

private slots:
    void bookNamedOnCommandLineOpens()
    {
        ProgramUnderX11 reader;
        writeBook(reader.workingDir() + "/书架/小说.txt");
        writeBook(reader.workingDir() + "/last.txt");
        {
            const auto ini = reader.settings();
            // openLastFile with last.txt in the history checks that the named book wins; the
            // expected history then has the named book first and last.txt second.
            ini->setValue("window/openLastFile", true);
            ini->setValue("fileHistory", QStringList{reader.workingDir() + "/last.txt"});
        }
        QVERIFY(reader.start(QStringLiteral("墨隐阅读器"), {"书架/小说.txt"}));
        const QString book = reader.workingDir() + "/书架/小说.txt";
        // The .bmk file appears once the book is opened; QTRY polls until it does or the timeout
        // expires.
        QTRY_VERIFY(QFile::exists(reader.workingDir() + "/书架/小说.bmk"));
        QCOMPARE(reader.settings()->value("fileHistory").toStringList(),
                 (QStringList{book, reader.workingDir() + "/last.txt"}));
    }

    void secondStartHandsOverItsBook()
    {
        ProgramUnderX11 reader;
        writeBook(reader.workingDir() + "/书架/小说.txt");
        QVERIFY(reader.start());
        hide(reader);
        QTRY_VERIFY(!viewable(reader.window()));

        // The second start must exit 0, and the history is read right after it returns, so the
        // running reader must have recorded the book before the second process ended.
        const auto second = reader.startAgain({"书架/小说.txt"});
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        // The running reader took the book before the second start ended.
        QCOMPARE(reader.settings()->value("fileHistory").toStringList(),
                 QStringList{reader.workingDir() + "/书架/小说.txt"});
        QTRY_VERIFY(QFile::exists(reader.workingDir() + "/书架/小说.bmk"));
        QTRY_VERIFY(viewable(reader.window()));
        QVERIFY(reader.running());
        // Exactly one visible reader window, the original: the second start opened none of its
        // own.
        QCOMPARE(readerWindows(), QStringList{reader.window()});

        // Without a book a second start only brings the window up.
        hide(reader);
        QTRY_VERIFY(!viewable(reader.window()));
        const auto third = reader.startAgain({});
        QCOMPARE(third->exitCode(), 0);
        QTRY_VERIFY(viewable(reader.window()));
        QCOMPARE(readerWindows(), QStringList{reader.window()});
    }

    void killedReadersSocketIsTakenOver()
    {
        ProgramUnderX11 reader;
        writeBook(reader.workingDir() + "/小说.txt");
        QVERIFY(reader.start());
        QProcess &first = reader.program();
        // SIGKILL gives the reader no chance to remove its socket, which the next check proves is
        // still there.
        QCOMPARE(::kill(pid_t(first.processId()), SIGKILL), 0);
        QTRY_COMPARE(first.state(), QProcess::NotRunning);
        QVERIFY2(QFileInfo::exists(socketPath(reader)), qPrintable(socketPath(reader)));

        // This start must succeed although the dead reader's socket file remains.
        QVERIFY(reader.start());
        // The new reader is the one later starts reach.
        const auto second = reader.startAgain({"小说.txt"});
        QCOMPARE(second->exitCode(), 0);
        QCOMPARE(reader.settings()->value("fileHistory").toStringList(),
                 QStringList{reader.workingDir() + "/小说.txt"});
        QVERIFY(reader.running());
    }

    void stoppedReaderMakesSecondStartFail()
    {
        ProgramUnderX11 reader;
        QVERIFY(reader.start());
        const pid_t first = pid_t(reader.program().processId());
        // SIGSTOP keeps the process and its socket alive while it cannot answer, so the second
        // start must give up with exit code 1; SIGCONT follows before any check can return early.
        QCOMPARE(::kill(first, SIGSTOP), 0);
        const auto second = reader.startAgain({});
        ::kill(first, SIGCONT);
        QCOMPARE(second->exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(second->readAllStandardError());
        QVERIFY2(errors.contains("已在运行，但没有回应"), qPrintable(errors));
        QVERIFY(reader.running());
    }

    void consoleAnswers_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("output");
        QTest::newRow("--help") << QStringList{"--help"} << "[书]";
        QTest::newRow("-h") << QStringList{"-h"} << "--version";
        QTest::newRow("help beside a book") << QStringList{"小说.txt", "--help"} << "[书]";
        // The literal and the macro join into one string; its trailing newline makes the check
        // below compare the whole output exactly.
        QTest::newRow("--version") << QStringList{"--version"} << "reader " READER_VERSION_NAME "\n";
        QTest::newRow("-v") << QStringList{"-v"} << "reader " READER_VERSION_NAME "\n";
    }

    // Answered where no display is, as over a remote shell.
    void consoleAnswers()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, output);
        ProgramUnderX11 reader;
        const auto run = reader.startAgain(arguments, withoutDisplay());
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        QCOMPARE(run->exitCode(), 0);
        const QString printed = QString::fromLocal8Bit(run->readAllStandardOutput());
        // Rows ending in a newline are the exact version line; the others are pieces of the help
        // text, which must also describe the book argument.
        if (output.endsWith('\n'))
            QCOMPARE(printed, output);
        else
            QVERIFY2(printed.contains(output) && printed.contains("要打开的文本文件"), qPrintable(printed));
        // Answering on the console must not write a settings file.
        QVERIFY(!QFile::exists(reader.dir() + "/myconfig.ini"));
    }

    void wrongCommandLineIsRefused_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("message");
        QTest::newRow("unknown option") << QStringList{"--bogus"} << "bogus";
        QTest::newRow("two books") << QStringList{"a.txt", "b.txt"} << "一次只能打开一本书";
    }

    void wrongCommandLineIsRefused()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, message);
        ProgramUnderX11 reader;
        const auto run = reader.startAgain(arguments);
        QCOMPARE(run->exitStatus(), QProcess::NormalExit);
        QCOMPARE(run->exitCode(), 1);
        const QString errors = QString::fromLocal8Bit(run->readAllStandardError());
        QVERIFY2(errors.contains(message) && errors.contains("--help"), qPrintable(errors));
        // A refused command line opens no window.
        QVERIFY(readerWindows().isEmpty());
    }
};

QTEST_MAIN(TestStartupX11)
#include "tst_startup_x11.moc"
