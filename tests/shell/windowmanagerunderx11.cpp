/*
 * Starts a named window manager as a child process whose HOME and XDG_CONFIG_HOME point into a
 * temporary directory, and offers two probes on the display named by DISPLAY. The constructor does
 * the per-manager setup: a configuration file for openbox; for xfwm4, a private session bus and
 * the xfconfd settings daemon, started before the manager; for fluxbox, a rewritten init file.
 * isReady() polls ownsKeys() until the manager's own Ctrl+Alt+Left grab makes a trial grab fail.
 * The destructor stops the manager before the settings daemon, and the bus object is destroyed
 * after both.
 */
#include "windowmanagerunderx11.h"

#include <QFile>
#include <QProcessEnvironment>
#include <QThread>

// Xlib comes last: its macros (None, Bool, KeyPress...) clash with Qt's names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace {

// Absolute path of the Xfce settings daemon, started only for xfwm4.
const char kXfconfd[] = "/usr/lib/x86_64-linux-gnu/xfce4/xfconf/xfconfd";

// Shared between countRefusal() and ownsKeys(); reset before each probe and read after XSync.
int refusedGrabs = 0;

// X error handler that counts BadAccess errors, which the server sends when a key grab is already
// held by another client; other errors are ignored.
int countRefusal(Display *, XErrorEvent *error)
{
    if (error->error_code == BadAccess)
        ++refusedGrabs;
    return 0;
}

// Asks the process to end, waits up to 5 s, then kills it and waits up to 3 s more; a process that
// never started is left alone.
void stop(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(3000);
    }
}

} // namespace

WindowManagerUnderX11::WindowManagerUnderX11(const QString &name)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The manager reads and writes its settings under this temporary home, so each instance starts
    // from the shipped configuration.
    environment.insert(QStringLiteral("HOME"), m_home.path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral(".config")));
    QStringList arguments;
    QString program = name;
    if (name == QLatin1String("openbox")) {
        arguments << QStringLiteral("--config-file") << QStringLiteral("/etc/xdg/openbox/rc.xml");
    } else if (name == QLatin1String("xfwm4")) {
        // xfwm4 reads its keys from the Xfce settings daemon, which a
        // session bus carries.
        m_bus = std::make_unique<PrivateSessionBus>();
        // The same environment is later given to the manager itself, so xfconfd and xfwm4 share
        // the private bus.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus->address());
        m_settings.setProcessEnvironment(environment);
        m_settings.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // xfconfd is started before the manager so the key settings can be read when xfwm4 comes
        // up.
        m_settings.start(QString::fromLatin1(kXfconfd), QStringList());
        m_settings.waitForStarted(5000);
        arguments << QStringLiteral("--compositor=on");
    } else if (name == QLatin1String("fluxbox")) {
        // Debian's start script would copy the shipped keys into the home
        // first; the shipped file is named directly instead.
        QFile shipped(QStringLiteral("/etc/X11/fluxbox/init"));
        QFile init(m_home.filePath(QStringLiteral("init")));
        if (shipped.open(QIODevice::ReadOnly) && init.open(QIODevice::WriteOnly)) {
            // Copies the shipped init line by line, replacing only the session.keyFile line so the
            // keys come from the shipped keys file.
            for (QByteArray line : shipped.readAll().split('\n')) {
                if (line.startsWith("session.keyFile:"))
                    line = "session.keyFile: /etc/X11/fluxbox/keys";
                init.write(line + '\n');
            }

            init.close();
        }
        arguments << QStringLiteral("-rc") << init.fileName();
        // The shipped style's wallpaper goes through fbsetbg, which opens a
        // message window (taking the focus) to say it found no good
        // wallpaper program. Without a path it finds neither.
        program = QStringLiteral("/usr/bin/fluxbox");
        // The temporary home holds no programs, so nothing can be found through this PATH; this is
        // why the program was set to an absolute path above.
        environment.insert(QStringLiteral("PATH"), m_home.path());
    }
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Standard output is discarded; standard error goes to the test's own.
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.start(program, arguments);
}

WindowManagerUnderX11::~WindowManagerUnderX11()
{
    // The manager is stopped before its settings daemon; members are then destroyed in reverse
    // order, so the bus outlives both processes.
    stop(m_process);
    stop(m_settings);
}

bool WindowManagerUnderX11::isReady()
{
    if (!m_process.waitForStarted(5000))
        return false;
    // Up to 600 probes 50 ms apart, roughly 30 s; it stops early with false if the manager exits.
    for (int attempt = 0; attempt < 600; ++attempt) {
        if (m_process.state() != QProcess::Running)
            return false;
        if (ownsKeys())
            return true;
        QThread::msleep(50);
    }
    return false;
}

bool WindowManagerUnderX11::ownsKeys()
{
    // A separate connection for each probe, so the trial grab is undone when it closes.
    Display *const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XErrorHandler previous = XSetErrorHandler(countRefusal);
    refusedGrabs = 0;
    const KeyCode left = XKeysymToKeycode(display, XK_Left);
    const Window root = DefaultRootWindow(display);
    // If the manager already holds Ctrl+Alt+Left on the root window, the server rejects this grab
    // with BadAccess; the error arrives asynchronously, so the XSync that follows makes it reach
    // countRefusal before the count is read.
    XGrabKey(display, left, ControlMask | Mod1Mask, root, False, GrabModeAsync, GrabModeAsync);
    XSync(display, False);
    const bool held = refusedGrabs > 0;
    // The grab succeeded, so the manager does not hold the key yet; it is released again so the
    // next probe can test the same key.
    if (!held)
        XUngrabKey(display, left, ControlMask | Mod1Mask, root);
    XSync(display, False);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return held;
}

bool WindowManagerUnderX11::isCompositing()
{
    Display *const display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // The compositing selection is named after the default screen, for example "_NET_WM_CM_S0" on
    // screen 0; any owner other than 0 means a compositor holds it.
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(display));
    const bool owned = XGetSelectionOwner(display, XInternAtom(display, selection.constData(), False)) != 0;
    XCloseDisplay(display);
    return owned;
}
