#include "firstpaintwatch.h"

#include <QByteArray>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <map>

extern char **environ;

namespace {

// Windows vanish while they are looked at, and InputOnly windows take no
// damage object: such errors are expected and harmless here.
int ignoreXErrors(Display *, XErrorEvent *)
{
    return 0;
}

qint64 monotonicNs()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

long windowPid(Display *display, Window window, Atom pidAtom)
{
    Atom type = None;
    int format = 0;
    unsigned long items = 0;
    unsigned long after = 0;
    unsigned char *data = nullptr;
    long pid = -1;
    if (XGetWindowProperty(display, window, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items, &after,
                           &data) == Success
        && data) {
        if (type == XA_CARDINAL && format == 32 && items == 1)
            pid = *reinterpret_cast<unsigned long *>(data);
        XFree(data);
    }
    return pid;
}

// What the root window shows: a colour neither program paints.
constexpr unsigned long RootRgb = 0x204060;

// A translucent window is redirected by the server itself (its depth is
// not the root's), and mapping it fills it with the root's contents under
// it, which the server reports as damage as well. Only the program's own
// painting turns the window's centre from the root's colour.
bool paintedByClient(Display *display, Window window)
{
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.width <= 0 || attributes.height <= 0)
        return false;
    XImage *image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1, AllPlanes, ZPixmap);
    if (!image)
        return false;
    const bool painted = (XGetPixel(image, 0, 0) & 0xffffff) != RootRgb;
    XDestroyImage(image);
    return painted;
}

} // namespace

FirstPaintWatch::FirstPaintWatch()
{
    m_display = XOpenDisplay(nullptr);
    if (!m_display) {
        m_problem = QStringLiteral("cannot open the X display (is DISPLAY set?)");
        return;
    }
    int errorBase = 0;
    if (!XDamageQueryExtension(m_display, &m_damageEventBase, &errorBase)) {
        m_problem = QStringLiteral("the X server has no DAMAGE extension");
        return;
    }
    XSetErrorHandler(ignoreXErrors);
    m_pidAtom = XInternAtom(m_display, "_NET_WM_PID", False);
    const Window root = DefaultRootWindow(m_display);
    XSetWindowBackground(m_display, root, RootRgb);
    XClearWindow(m_display, root);
    // Every window a client creates on the root (its top-level windows)
    // shows up here before it is mapped.
    XSelectInput(m_display, root, SubstructureNotifyMask);
    XSync(m_display, False);
}

FirstPaintWatch::~FirstPaintWatch()
{
    if (m_display)
        XCloseDisplay(m_display);
}

double FirstPaintWatch::launchToFirstPaint(const QString &program, const QString &workingDir, int timeoutMs,
                                           double *mappedMs)
{
    if (!m_problem.isEmpty())
        return -1;
    // Nothing left over from the program before.
    XSync(m_display, True);

    QByteArray path = program.toLocal8Bit();
    const QByteArray dir = workingDir.toLocal8Bit();
    char *argv[] = {path.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.constData());

    const qint64 launched = monotonicNs();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;

    const qint64 deadline = launched + qint64(timeoutMs) * 1000000;
    std::map<Window, qint64> mapped;
    qint64 painted = -1;
    while (painted < 0) {
        while (XPending(m_display) == 0) {
            const qint64 left = deadline - monotonicNs();
            if (left <= 0)
                break;
            pollfd connection{ConnectionNumber(m_display), POLLIN, 0};
            poll(&connection, 1, int(left / 1000000) + 1);
        }
        if (XPending(m_display) == 0)
            break;
        XEvent event;
        XNextEvent(m_display, &event);
        if (event.type == CreateNotify) {
            // Created at once, so that it exists before the program can
            // have drawn anything: the program has to map the window and
            // wait for its exposure first.
            XDamageCreate(m_display, event.xcreatewindow.window, XDamageReportRawRectangles);
            XFlush(m_display);
        } else if (event.type == MapNotify) {
            mapped.emplace(event.xmap.window, monotonicNs());
        } else if (event.type == m_damageEventBase + XDamageNotify) {
            const qint64 received = monotonicNs();
            const auto &damage = reinterpret_cast<const XDamageNotifyEvent &>(event);
            const auto window = mapped.find(damage.drawable);
            if (window != mapped.end() && windowPid(m_display, damage.drawable, m_pidAtom) == pid
                && paintedByClient(m_display, damage.drawable)) {
                painted = received;
                if (mappedMs)
                    *mappedMs = (window->second - launched) / 1e6;
            }
        }
    }

    kill(pid, SIGTERM);
    for (int waited = 0; waitpid(pid, nullptr, WNOHANG) == 0; ++waited) {
        // One that does not end within five seconds is not let block the rounds.
        if (waited == 500)
            kill(pid, SIGKILL);
        usleep(10000);
    }
    return painted < 0 ? -1 : (painted - launched) / 1e6;
}
