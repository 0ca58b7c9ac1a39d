#include "shell/singleinstance.h"

#include <QDir>
#include <QProcess>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include "buildsettings.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

// One reader per user and copy of the program: the socket's name, a later
// start handing its book over, and a socket left behind by a reader that died.
class TestSingleInstance : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QByteArray savedRuntimeDir;
    bool hadRuntimeDir = false;
    QByteArray savedTemporaryDir;
    bool hadTemporaryDir = false;

    // A temporary folder of the test's own, shared with every user as /tmp is.
    QString useSharedTemporaryFolder(const QString &name)
    {
        const QString folder = dir.filePath(name);
        if (!QFileInfo::exists(folder)) {
            QDir().mkpath(folder);
            ::chmod(QFile::encodeName(folder).constData(), 01777);
        }
        qputenv("TMPDIR", QFile::encodeName(folder));
        return folder;
    }

    static QString privateFolderIn(const QString &temporary)
    {
        return temporary + QStringLiteral("/" READER_APP_ID "-") + QString::number(::geteuid());
    }

    // Runs the squatter, copied where the other user can run it, as that
    // user of the machine.
    QStringList asOtherUser(const QStringList &arguments) const
    {
        return QStringList{"--reuid=65534", "--regid=65534", "--clear-groups", dir.filePath("socketsquatter")}
               + arguments;
    }

    static bool runAsOtherUser(const QStringList &command)
    {
        QProcess process;
        process.start(QStringLiteral("setpriv"), QStringList{"--reuid=65534", "--regid=65534", "--clear-groups"} + command);
        return process.waitForFinished(10000) && process.exitCode() == 0;
    }

    // Hands the squatter at path a request of the test's own and waits until
    // it has told of it: it takes one connection after another, so whatever
    // reached it before has been told by then.
    static bool witnessed(QProcess &squatter, const QString &path)
    {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(10000))
            return false;
        socket.write(QByteArray("witness", 8)); // with the closing NUL
        if (!socket.waitForBytesWritten(10000))
            return false;
        return QTest::qWaitFor([&squatter] { return squatter.peek(4096).contains("got witness\n"); }, 10000);
    }

    // A later start runs in a thread of its own: it waits for the answer
    // while this thread's event loop serves it.
    static SingleInstance::Role claimFromAnotherStart(const QString &socketName, const QString &book)
    {
        SingleInstance::Role role = SingleInstance::Alone;
        std::unique_ptr<QThread> start(QThread::create([&] { role = SingleInstance(socketName).claim(book); }));
        start->start();
        static_cast<void>(QTest::qWaitFor([&start] { return start->isFinished(); }, 10000));
        start->wait();
        return role;
    }

    // What a reader killed while running leaves: a socket file nobody listens on.
    static bool leaveDeadSocket(const QString &path)
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        qstrncpy(address.sun_path, name.constData(), sizeof(address.sun_path));
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
        ::close(fd);
        return bound && QFileInfo::exists(path);
    }

private slots:
    void initTestCase()
    {
        hadRuntimeDir = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntimeDir = qgetenv("XDG_RUNTIME_DIR");
        hadTemporaryDir = qEnvironmentVariableIsSet("TMPDIR");
        savedTemporaryDir = qgetenv("TMPDIR");
        // The other user of the tests works in here too.
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QVERIFY(QFile::copy(QStringLiteral(SOCKET_SQUATTER), dir.filePath("socketsquatter")));
        ::chmod(QFile::encodeName(dir.filePath("socketsquatter")).constData(), 0755);
        QDir(dir.path()).mkpath("program/copy");
        QDir(dir.path()).mkpath("runtime");
        for (const char *program : {"program/reader", "program/copy/reader"}) {
            QFile file(dir.filePath(program));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::link(dir.filePath("program/reader"), dir.filePath("link-to-reader")));
    }

    void cleanup()
    {
        if (hadRuntimeDir)
            qputenv("XDG_RUNTIME_DIR", savedRuntimeDir);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        if (hadTemporaryDir)
            qputenv("TMPDIR", savedTemporaryDir);
        else
            qunsetenv("TMPDIR");
    }



    void socketName_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("same");
        QTest::newRow("the same program") << "program/reader" << "program/reader" << true;
        QTest::newRow("a link to it") << "program/reader" << "link-to-reader" << true;
        QTest::newRow("a path through ..") << "program/reader" << "program/copy/../reader" << true;
        QTest::newRow("a copy in another folder") << "program/reader" << "program/copy/reader" << false;
    }

    void socketName()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, same);
        qunsetenv("XDG_RUNTIME_DIR");
        const QString temporary = useSharedTemporaryFolder("tmp-names");
        const QString name = SingleInstance::socketNameFor(dir.filePath(first));
        QCOMPARE(SingleInstance::socketNameFor(dir.filePath(second)) == name, same);
        // Without a runtime folder the socket lies in the user's own folder
        // of the temporary folder.
        QCOMPARE(QFileInfo(name).path(), privateFolderIn(temporary));
    }

    void socketInRuntimeFolderWhenThereIsOne_data()
    {
        QTest::addColumn<QString>("runtime");
        QTest::addColumn<bool>("inRuntime");
        QTest::newRow("a runtime folder") << "runtime" << true;
        QTest::newRow("a runtime folder that is gone") << "gone" << false;
        QTest::newRow("a path too long for a socket") << QString(120, 'x') << false;
    }

    void socketInRuntimeFolderWhenThereIsOne()
    {
        QFETCH(QString, runtime);
        QFETCH(bool, inRuntime);
        const QString runtimePath = dir.filePath(runtime);
        if (runtime.startsWith('x'))
            QVERIFY(QDir().mkpath(runtimePath));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimePath));
        const QString name = SingleInstance::socketNameFor(dir.filePath("program/reader"));
        QCOMPARE(name.startsWith(runtimePath + '/'), inRuntime);
        qunsetenv("XDG_RUNTIME_DIR");
        useSharedTemporaryFolder("tmp-runtime");
        const QString plain = SingleInstance::socketNameFor(dir.filePath("program/reader"));
        QCOMPARE(QFileInfo(name).fileName(), QFileInfo(plain).fileName());
        QCOMPARE(QFileInfo(name).path() == runtimePath, inRuntime);
    }

    void laterStartHandsOverItsBook_data()
    {
        QTest::addColumn<QString>("book");
        QTest::newRow("a book") << "/书架/第一本 小说.txt";
        QTest::newRow("no book") << QString();
    }

    void laterStartHandsOverItsBook()
    {
        QFETCH(QString, book);
        const QString socket = dir.filePath("handover");
        SingleInstance running(socket);
        QCOMPARE(running.claim(QString()), SingleInstance::Running);
        QSignalSpy handedOver(&running, &SingleInstance::bookHandedOver);

        QCOMPARE(claimFromAnotherStart(socket, book), SingleInstance::HandedOver);
        // Answered only once the book was passed on.
        QCOMPARE(handedOver.size(), 1);
        QCOMPARE(handedOver.first().first().toString(), book);

        QCOMPARE(claimFromAnotherStart(socket, "/another.txt"), SingleInstance::HandedOver);
        QCOMPARE(handedOver.size(), 2);
    }

    void socketOfDeadReaderIsTakenOver()
    {
        const QString socket = dir.filePath("dead");
        QVERIFY(leaveDeadSocket(socket));
        SingleInstance next(socket);
        QCOMPARE(next.claim("/novel.txt"), SingleInstance::Running);
        QSignalSpy handedOver(&next, &SingleInstance::bookHandedOver);
        QCOMPARE(claimFromAnotherStart(socket, "/novel.txt"), SingleInstance::HandedOver);
        QCOMPARE(handedOver.size(), 1);
    }

    void readerThatDoesNotAnswerEndsLaterStart()
    {
        // Listening but never reading, like a reader stopped in a debugger.
        const QString socket = dir.filePath("silent");
        QLocalServer silent;
        QVERIFY(silent.listen(socket));
        QElapsedTimer waited;
        waited.start();
        QCOMPARE(SingleInstance(socket).claim("/novel.txt"), SingleInstance::Unanswered);
        QVERIFY(waited.elapsed() >= SingleInstance::AnswerTimeoutMs - 100);
        // Nobody took the socket from the silent one.
        QVERIFY(silent.isListening());
        QVERIFY(QFileInfo::exists(socket));
    }

    // Without XDG_RUNTIME_DIR (su, sudo -u, a plain SSH login) the socket's
    // folder in the shared temporary folder is the user's alone, and so is
    // the socket, whatever the umask.
    void ownFolderAndSocketAreTheUsersAlone()
    {
        qunsetenv("XDG_RUNTIME_DIR");
        const QString temporary = useSharedTemporaryFolder("tmp-umask");
        const mode_t oldMask = ::umask(0);
        const QString name = SingleInstance::socketNameFor(dir.filePath("program/reader"));
        SingleInstance running(name);
        const SingleInstance::Role role = running.claim(QString());
        ::umask(oldMask);
        QCOMPARE(role, SingleInstance::Running);
        struct stat folder {};
        QCOMPARE(::lstat(QFile::encodeName(privateFolderIn(temporary)).constData(), &folder), 0);
        QVERIFY(S_ISDIR(folder.st_mode));
        QCOMPARE(folder.st_mode & 07777, mode_t(0700));
        QCOMPARE(folder.st_uid, ::geteuid());
        struct stat socket {};
        QCOMPARE(::lstat(QFile::encodeName(name).constData(), &socket), 0);
        QVERIFY(S_ISSOCK(socket.st_mode));
        QCOMPARE(socket.st_mode & 07777, mode_t(0600));
    }

    void squattedFolderIsNotUsed_data()
    {
        QTest::addColumn<QString>("squat");
        QTest::addColumn<QString>("why");
        QTest::newRow("another user's folder") << "folder of the other user" << "属于另一个用户";
        QTest::newRow("own folder others may enter") << "own folder open to all" << "其他用户也能进入";
        QTest::newRow("a link to another user's folder") << "link" << "不是文件夹";
    }

    // Another user was first to make the folder the socket goes in, and
    // listens there: the reader neither hands it the book nor uses the
    // folder, runs on its own and says why.
    void squattedFolderIsNotUsed()
    {
        QFETCH(QString, squat);
        QFETCH(QString, why);
        QVERIFY2(::geteuid() == 0, "the test acts as another user, which needs root");
        qunsetenv("XDG_RUNTIME_DIR");
        const QString program = dir.filePath("program/reader");
        useSharedTemporaryFolder("tmp-fresh");
        const QString socketFile = QFileInfo(SingleInstance::socketNameFor(program)).fileName();
        // Short: a socket's whole path must fit in a hundred-odd bytes.
        static int squatted = 0;
        const QString temporary = useSharedTemporaryFolder(QStringLiteral("sq%1").arg(++squatted));
        const QString folder = privateFolderIn(temporary);
        QString listenIn = folder;
        if (squat == QLatin1String("own folder open to all")) {
            QVERIFY(QDir().mkdir(folder));
            ::chmod(QFile::encodeName(folder).constData(), 0777);
        } else if (squat == QLatin1String("link")) {
            listenIn = temporary + QStringLiteral("/elsewhere");
            QVERIFY(runAsOtherUser({"mkdir", "-m", "0777", listenIn}));
            QVERIFY(runAsOtherUser({"ln", "-s", listenIn, folder}));
        } else {
            QVERIFY(runAsOtherUser({"mkdir", "-m", "0777", folder}));
        }
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QStringLiteral("setpriv"), asOtherUser({"listen", listenIn + '/' + socketFile}));
        QVERIFY(other.waitForReadyRead(10000));
        QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));

        QString problem;
        const QString name = SingleInstance::socketNameFor(program, &problem);
        QVERIFY(name.isEmpty());
        QVERIFY2(problem.contains(why), qPrintable(problem));
        SingleInstance start(name);
        QCOMPARE(start.claim(QStringLiteral("/secret/novel.txt")), SingleInstance::Alone);
        QVERIFY(witnessed(other, listenIn + '/' + socketFile));
        other.kill();
        other.waitForFinished();
        QCOMPARE(other.readAll(), QByteArray("got witness\n"));
        QVERIFY(QFileInfo::exists(listenIn + '/' + socketFile));
    }

    // A runtime folder where another user can reach the socket: neither
    // side of a connection talks to another user.
    void otherUsersAreNotTalkedTo()
    {
        QVERIFY2(::geteuid() == 0, "the test acts as another user, which needs root");
        const QString runtime = dir.filePath("runtime-open");
        QVERIFY(QDir().mkpath(runtime));
        ::chmod(QFile::encodeName(runtime).constData(), 0777);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        const QString name = SingleInstance::socketNameFor(dir.filePath("program/reader"));
        QVERIFY(name.startsWith(runtime + '/'));

        // Another user's program at the name: a start does not hand it over.
        {
            QProcess other;
            other.setProcessChannelMode(QProcess::MergedChannels);
            other.start(QStringLiteral("setpriv"), asOtherUser({"listen", name}));
            QVERIFY(other.waitForReadyRead(10000));
            QCOMPARE(other.readLine().trimmed(), QByteArray("ready"));
            SingleInstance start(name);
            QCOMPARE(start.claim(QStringLiteral("/secret/novel.txt")), SingleInstance::Alone);
            QVERIFY2(start.problem().contains(QStringLiteral("另一个用户")), qPrintable(start.problem()));
            // It tells of a connection once the connection has ended.
            QTRY_VERIFY(other.canReadLine());
            other.kill();
            other.waitForFinished();
            // It saw a connection, which told who was at its end, and nothing more.
            QCOMPARE(other.readAll().trimmed(), QByteArray("got"));
            QFile::remove(name);
        }

        // The running reader's socket opened to everyone after the fact:
        // another user's request is not taken.
        SingleInstance running(name);
        QCOMPARE(running.claim(QString()), SingleInstance::Running);
        QSignalSpy handedOver(&running, &SingleInstance::bookHandedOver);
        QCOMPARE(::chmod(QFile::encodeName(name).constData(), 0777), 0);
        QProcess other;
        other.setProcessChannelMode(QProcess::MergedChannels);
        other.start(QStringLiteral("setpriv"), asOtherUser({"send", name, "/root/.bashrc"}));
        QTRY_COMPARE_WITH_TIMEOUT(other.state(), QProcess::NotRunning, 10000);
        QCOMPARE(other.readAll().trimmed(), QByteArray("not answered"));
        QCOMPARE(handedOver.size(), 0);
        // This user's own later start still gets through.
        QCOMPARE(claimFromAnotherStart(name, "/novel.txt"), SingleInstance::HandedOver);
        QCOMPARE(handedOver.size(), 1);
    }

    void runningReaderRemovesItsSocket()
    {
        const QString socket = dir.filePath("closing");
        {
            SingleInstance running(socket);
            QCOMPARE(running.claim(QString()), SingleInstance::Running);
            QVERIFY(QFileInfo::exists(socket));
        }
        QVERIFY(!QFileInfo::exists(socket));
        SingleInstance next(socket);
        QCOMPARE(next.claim(QString()), SingleInstance::Running);
    }
};

QTEST_MAIN(TestSingleInstance)
#include "tst_singleinstance.moc"
