/*
 * Starts weston as a child with a private runtime directory, a weston.ini written there and a
 * socket name unique to this compositor, and lets tests reach it and look at it. start() launches
 * weston with its output captured to a log file and polls until a screenshot shows the shell's
 * background. screenshot() and clientEnvironment() point helper clients at the same socket and
 * directory, while outputWindow() asks xdotool and xwininfo where the nested output lies. The
 * destructor stops weston, gently first and by kill after that.
 */
#include "westoncompositor.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QThread>

#include <cstdio>

namespace {

// Counts the compositors made in this process, so that two of them never share a socket name.
QAtomicInt instances;

// background-color matches Background, the pixel start() waits for; the shell keys switch off the
// panel, locking and every animation.
constexpr char Config[] = "[core]\n"
                          "idle-time=0\n"
                          "[shell]\n"
                          "background-color=0xff0000ff\n"
                          "panel-position=none\n"
                          "locking=false\n"
                          "animation=none\n"
                          "close-animation=none\n"
                          "startup-animation=none\n"
                          "focus-animation=none\n"
                          "[input-method]\n"
                          "path=\n";

} // namespace

// The socket name joins the process id and the instance count, e.g. reader-test-4321-0 for the
// first compositor of process 4321 and reader-test-4321-1 for the next.
WestonCompositor::WestonCompositor(Backend backend, QSize outputSize)
    : m_backend(backend)
    , m_outputSize(outputSize)
    , m_socketName(QStringLiteral("reader-test-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(instances.fetchAndAddRelaxed(1)))
{
    QFile::setPermissions(m_runtimeDir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

WestonCompositor::~WestonCompositor()
{
    if (m_weston.state() == QProcess::NotRunning)
        return;
    m_weston.terminate();
    // SIGTERM first, giving weston 5 s to shut down; kill only if it is still running after that.
    if (!m_weston.waitForFinished(5000)) {
        m_weston.kill();
        m_weston.waitForFinished(3000);
    }
}

bool WestonCompositor::start()
{
    const QString configPath = m_runtimeDir.filePath(QStringLiteral("weston.ini"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly) || config.write(Config) < 0)
        return false;
    config.close();

    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    // Removing these keeps weston from seeing the Wayland display of the session the tests run in.
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_SOCKET"));
    m_weston.setProcessEnvironment(environment);
    m_weston.setWorkingDirectory(m_runtimeDir.path());
    // Stdout and stderr both go to weston.log, which log() reads back when start() fails.
    m_weston.setProcessChannelMode(QProcess::MergedChannels);
    m_weston.setStandardOutputFile(m_runtimeDir.filePath(QStringLiteral("weston.log")));
    const QString backend = m_backend == Headless ? QStringLiteral("headless-backend.so")
                                                  : QStringLiteral("x11-backend.so");
    m_weston.start(QStringLiteral("weston"),
                   {QStringLiteral("--backend=") + backend, QStringLiteral("--use-pixman"),
                    QStringLiteral("--width=%1").arg(m_outputSize.width()),
                    QStringLiteral("--height=%1").arg(m_outputSize.height()),
                    QStringLiteral("--socket=") + m_socketName, QStringLiteral("--config=") + configPath,
                    QStringLiteral("--idle-time=0"), QStringLiteral("--debug")});
    if (!m_weston.waitForStarted(5000)) {
        std::fprintf(stderr, "weston did not start: %s\n", qPrintable(m_weston.errorString()));
        return false;
    }
    // The shell's background is a client of its own that comes a little
    // after the socket; a test that looks at the screen wants it there.
    QElapsedTimer clock;
    clock.start();
    // The socket file alone is not enough: the loop retries until the centre pixel of a screenshot
    // is the background, for at most 20 s, and stops early if weston exits.
    while (clock.elapsed() < 20000 && m_weston.state() == QProcess::Running) {
        if (QFile::exists(m_runtimeDir.filePath(m_socketName))) {
            const QImage shot = screenshot();
            if (!shot.isNull() && shot.pixel(shot.width() / 2, shot.height() / 2) == Background)
                return true;
        }
        QThread::msleep(100);
    }
    std::fprintf(stderr, "weston did not come up:\n%s\n", qPrintable(log()));
    return false;
}

QProcessEnvironment WestonCompositor::clientEnvironment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtimeDir.path());
    environment.insert(QStringLiteral("WAYLAND_DISPLAY"), m_socketName);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("wayland"));
    // A frameless window must ask for no decorations by itself; a switch
    // that turns them off for every window would hide that fault.
    environment.remove(QStringLiteral("QT_WAYLAND_DISABLE_WINDOWDECORATION"));
    return environment;
}

QImage WestonCompositor::screenshot() const
{
    QTemporaryDir shots;
    QProcess shooter;
    // The screenshooter is a client like any other, so it gets the same socket and runtime
    // directory as the tests' clients.
    shooter.setProcessEnvironment(clientEnvironment());
    // A fresh temporary working directory means the one PNG found there afterwards is this shot;
    // any other count gives a null image.
    shooter.setWorkingDirectory(shots.path());
    shooter.setProcessChannelMode(QProcess::MergedChannels);
    shooter.start(QStringLiteral("weston-screenshooter"), QStringList());
    if (!shooter.waitForFinished(10000) || shooter.exitCode() != 0)
        return QImage();
    const QStringList files = QDir(shots.path()).entryList({QStringLiteral("*.png")}, QDir::Files);
    if (files.size() != 1)
        return QImage();
    // Converted to RGB32 so that pixel() gives opaque 0xAARRGGBB values whatever the PNG's own
    // format, comparable with Background.
    return QImage(shots.filePath(files.first())).convertToFormat(QImage::Format_RGB32);
}

QRect WestonCompositor::outputWindow() const
{
    // weston names its window only in _NET_WM_NAME, which xdotool's name
    // search passes over; the class is plain.
    QProcess search;
    search.start(QStringLiteral("xdotool"),
                 {QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("^Weston Compositor$")});
    search.waitForFinished(10000);
    const QString window = QString::fromUtf8(search.readAllStandardOutput()).split('\n').value(0).trimmed();
    if (window.isEmpty())
        return QRect();
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    info.waitForFinished(10000);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // Reads the integer after a label in xwininfo's output, e.g. Width: 800 gives 800; a missing
    // label yields 0.
    auto number = [&text](const char *label) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label)))
            .match(text)
            .captured(1)
            .toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QString WestonCompositor::log() const
{
    QFile file(m_runtimeDir.filePath(QStringLiteral("weston.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
