#include "programunderx11.h"

#include <QDir>
#include <QFile>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>

// Books whose file names are GBK bytes, not UTF-8 (novels unpacked from
// archives made on Chinese Windows), opened by the real program: named on
// the command line, from the history after a restart, and handed over by
// a second start. Qt reads such names as U+FFFD; the program must not.
class TestByteNamesX11 : public QObject
{
    Q_OBJECT

private:
    // QProcess passes arguments as text, which cannot hold these bytes: a
    // script in the program's place turns \0NNN escapes into the bytes and
    // runs the program (as itself: exec keeps the process).
    static void takeBytesOnCommandLine(const ProgramUnderX11 &reader)
    {
        const QString program = reader.programPath();
        QVERIFY(QFile::rename(program, program + ".bin"));
        QFile script(program);
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\n"
                     "for argument do\n"
                     "    shift\n"
                     "    set -- \"$@\" \"$(printf '%b' \"$argument\")\"\n"
                     "done\n"
                     "exec \"$0.bin\" \"$@\"\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    static QString escaped(const QByteArray &bytes)
    {
        QString out;
        for (const char c : bytes) {
            const uchar byte = uchar(c);
            if (byte >= 0x80 || byte == '\\')
                out += QStringLiteral("\\0%1").arg(byte, 3, 8, QLatin1Char('0'));
            else
                out += QLatin1Char(c);
        }
        return out;
    }

    static QByteArray bytesOf(const QString &path) { return QFile::encodeName(path); }

    static void writeBook(const QByteArray &path)
    {
        const int slash = path.lastIndexOf('/');
        ::mkdir(path.left(slash).constData(), 0700);
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        QVERIFY(fd >= 0);
        QByteArray text;
        for (int line = 0; line < 100; ++line)
            text += QStringLiteral(u"　　第%1行，从压缩包里解出来的小说。\n").arg(line).toUtf8();
        QCOMPARE(::write(fd, text.constData(), size_t(text.size())), ssize_t(text.size()));
        ::close(fd);
    }

    static bool exists(const QByteArray &path) { return ::access(path.constData(), F_OK) == 0; }

    // The history's first entry, as bytes: a file URL with the bytes
    // percent-encoded where they are no UTF-8, else the path itself.
    static QByteArray lastBook(const ProgramUnderX11 &reader)
    {
        const QString stored = reader.settings()->value("fileHistory").toStringList().value(0);
        if (!stored.startsWith("file:"))
            return stored.toUtf8();
        return QByteArray::fromPercentEncoding(QUrl::fromEncoded(stored.toLatin1()).path(QUrl::FullyEncoded).toLatin1());
    }

    static void end(ProgramUnderX11 &reader)
    {
        QProcess &program = reader.program();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
    }

    static void addNames()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QByteArray>("bookmark");
        // 红楼梦.txt in GBK; 书/红.txt, the folder's name in GBK too.
        QTest::newRow("GBK name") << QByteArray("\xba\xec\xc2\xa5\xc3\xce.txt")
                                  << QByteArray("\xba\xec\xc2\xa5\xc3\xce.bmk");
        QTest::newRow("GBK folder") << QByteArray("\xca\xe9/\xba\xec.txt") << QByteArray("\xca\xe9/\xba\xec.bmk");
    }

private slots:
    void bookNamedOnCommandLineOpensAndAgainFromHistory_data() { addNames(); }

    void bookNamedOnCommandLineOpensAndAgainFromHistory()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bookmark);
        ProgramUnderX11 reader;
        takeBytesOnCommandLine(reader);
        const QByteArray folder = bytesOf(reader.workingDir());
        writeBook(folder + '/' + name);
        {
            const auto ini = reader.settings();
            ini->setValue("window/openLastFile", true);
        }
        QVERIFY(reader.start(QStringLiteral("墨隐阅读器"), {escaped(name)}));
        QTRY_VERIFY(exists(folder + '/' + bookmark));
        QCOMPARE(lastBook(reader), folder + '/' + name);
        QCOMPARE(reader.settings()->value("fileHistory").toStringList().size(), 1);
        end(reader);

        // The next start opens it from the history: its bookmark file is made anew.
        QCOMPARE(::unlink((folder + '/' + bookmark).constData()), 0);
        QVERIFY(reader.start());
        QTRY_VERIFY(exists(folder + '/' + bookmark));
        QCOMPARE(lastBook(reader), folder + '/' + name);
        QCOMPARE(reader.settings()->value("fileHistory").toStringList().size(), 1);
        end(reader);
    }

    void secondStartHandsOverItsBook_data() { addNames(); }

    void secondStartHandsOverItsBook()
    {
        QFETCH(QByteArray, name);
        QFETCH(QByteArray, bookmark);
        ProgramUnderX11 reader;
        takeBytesOnCommandLine(reader);
        const QByteArray folder = bytesOf(reader.workingDir());
        writeBook(folder + '/' + name);
        QVERIFY(reader.start());
        const auto second = reader.startAgain({escaped(name)});
        QCOMPARE(second->exitStatus(), QProcess::NormalExit);
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY(exists(folder + '/' + bookmark));
        QCOMPARE(lastBook(reader), folder + '/' + name);
        QVERIFY(reader.running());
        end(reader);
    }
};

QTEST_MAIN(TestByteNamesX11)
#include "tst_bytenames_x11.moc"
