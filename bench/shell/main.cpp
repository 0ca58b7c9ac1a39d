/*
 * Times how long SingleInstance::claim takes in three cases. The first has no instance on the
 * socket, the second has a socket file bound by a process that has gone, and the third is a later
 * instance passing a book path to one already claimed, whose bookHandedOver signals are counted.
 * The socket lives in a temporary directory that main removes on exit.
 */
#include "shell/singleinstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// Binds a Unix socket to the path and closes it without listening, so the file stays with no one
// behind it; qstrncpy cuts a path longer than sun_path.
void leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    qstrncpy(address.sun_path, QFile::encodeName(path).constData(), sizeof(address.sun_path));
    ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    ::close(fd);
}

double firstStartMs(const QString &socket, int rounds, bool afterCrash)
{
    qint64 total = 0;
    for (int i = 0; i < rounds; ++i) {
        if (afterCrash)
            leaveDeadSocket(socket);
        QElapsedTimer timer;
        timer.start();
        SingleInstance instance(socket);
        instance.claim(QString());
        // The time is read before the instance goes out of scope, so its destruction is not
        // counted.
        total += timer.nsecsElapsed();
    }
    return total / 1e6 / rounds;
}

// The later start runs in a thread; this one serves it, as the running
// reader's event loop would.
double handOverMs(const QString &socket, int rounds)
{
    SingleInstance running(socket);
    running.claim(QString());
    int handedOver = 0;
    QObject::connect(&running, &SingleInstance::bookHandedOver, [&handedOver](const QString &) { ++handedOver; });
    QElapsedTimer timer;
    timer.start();
    std::unique_ptr<QThread> later(QThread::create([&] {
        for (int i = 0; i < rounds; ++i)
            SingleInstance(socket).claim(QStringLiteral("/books/novel.txt"));
    }));
    // This is connected before start so that the thread's end cannot be missed; quit ends exec
    // below once every claim has returned.
    QObject::connect(later.get(), &QThread::finished, qApp, &QCoreApplication::quit);
    later->start();
    QCoreApplication::exec();
    later->wait();
    const double ms = timer.nsecsElapsed() / 1e6 / rounds;
    if (handedOver != rounds)
        std::fprintf(stderr, "only %d of %d hand-overs arrived\n", handedOver, rounds);
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString socket = dir.filePath("reader");
    constexpr int Rounds = 200;
    std::printf("first start (no reader running): %.3f ms\n", firstStartMs(socket, Rounds, false));
    std::printf("start over a killed reader's socket: %.3f ms\n", firstStartMs(socket, Rounds, true));
    std::printf("later start handing over a book: %.3f ms\n", handOverMs(socket, Rounds));
    return 0;
}
