#include "shell/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <sys/socket.h>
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

    // A later start runs in a thread of its own: it waits for the answer
    // while this thread's event loop serves it.
    static SingleInstance::Role claimFromAnotherStart(const QString &socketName, const QString &book)
    {
        SingleInstance::Role role = SingleInstance::Alone;
        std::unique_ptr<QThread> start(QThread::create([&] { role = SingleInstance(socketName).claim(book); }));
        start->start();
        QElapsedTimer waited;
        waited.start();
        while (!start->isFinished() && !waited.hasExpired(10000))
            QTest::qWait(10);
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
        QDir(dir.path()).mkpath("program/copy");
        QDir(dir.path()).mkpath("runtime");
        for (const QString &program : {"program/reader", "program/copy/reader"}) {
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
        const QString name = SingleInstance::socketNameFor(dir.filePath(first));
        QCOMPARE(SingleInstance::socketNameFor(dir.filePath(second)) == name, same);
        // Without a runtime folder Qt puts the socket in the temporary folder.
        QVERIFY2(!name.contains('/'), qPrintable(name));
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
        const QString plain = SingleInstance::socketNameFor(dir.filePath("program/reader"));
        QCOMPARE(QFileInfo(name).fileName(), plain);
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
