/*
 * Runs a private copy of the reader as a child process and inspects it from outside through X11
 * tools. The constructor copies the binary into a temporary directory of its own. start() launches
 * it from a second temporary directory and polls xdotool until a visible window of the given name
 * appears. It keeps that window's id for geometry(), windowInfo() and waitForText(). waitForText()
 * reads the window's pixels directly through Xlib, while run() and xdotool() start command-line
 * tools and return their standard output.
 */
#include "programunderx11.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

ProgramUnderX11::ProgramUnderX11()
{
    // The directory is new, so the copy has no file to collide with; the result is not checked
    // here.
    QFile::copy(QStringLiteral(READER_PROGRAM), m_programDir.filePath("reader"));
    // Owner-only rights that include execute, so the copy can be started as a program.
    QFile::setPermissions(m_programDir.filePath("reader"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramUnderX11::~ProgramUnderX11()
{
    // terminate() asks the program to end; if it has not ended within 3 s, kill() ends it, and the
    // last wait lets the killed process finish before m_process is destroyed.
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

std::unique_ptr<QSettings> ProgramUnderX11::settings() const
{
    // The INI file lies in the program's own directory, so each instance has its own settings.
    auto ini = std::make_unique<QSettings>(m_programDir.filePath("myconfig.ini"), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads and writes INI files as UTF-8 by itself.
    ini->setIniCodec("UTF8");
#endif
    return ini;
}

void ProgramUnderX11::opensAtStart(const QString &book) const
{
    const auto ini = settings();
    // rememberWin together with rect gives the window a fixed place and size, and openLastFile
    // with a one-entry history makes that book the one reopened.
    ini->setValue("window/rememberWin", true);
    ini->setValue("window/rect", QRect(100, 100, 400, 300));
    ini->setValue("window/openLastFile", true);
    ini->setValue("fileHistory", QStringList{book});
}

bool ProgramUnderX11::writeLongBook(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // 400 lines, far more than one page of a 400 x 300 window holds.
    for (int line = 0; line < 400; ++line)
        file.write(QString("　　第%1行，窗口里一页放不下这么多的文字。\n").arg(line).toUtf8());
    // Reports whether the buffered text reached the file; the single writes in the loop are not
    // checked one by one.
    return file.flush();
}

bool ProgramUnderX11::launch(const QProcessEnvironment &environment, const QStringList &arguments)
{
    // The environment stays set on m_process, so a later launch without one reuses it.
    m_process.setProcessEnvironment(environment);
    return launch(arguments);
}

// With the environment the process was given, the test's own by default.
bool ProgramUnderX11::launch(const QStringList &arguments)
{
    m_process.setWorkingDirectory(m_workingDir.path());
    // The program's error output goes straight to the test's own, so its messages appear in the
    // test log.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_programDir.filePath("reader"), arguments);
    // False when the program has not started within 5 s.
    return m_process.waitForStarted(5000);
}

bool ProgramUnderX11::start(const QString &windowName, const QStringList &arguments)
{
    // Cleared first so that a failed start leaves no id of an earlier window.
    m_windowId.clear();
    if (!launch(arguments))
        return false;
    // Up to 100 searches 100 ms apart, about 10 s in all; xdotool prints one id per line and the
    // first one is taken.
    for (int attempt = 0; attempt < 100 && m_windowId.isEmpty(); ++attempt) {
        const QString found = xdotool({"search", "--onlyvisible", "--name", windowName}).trimmed();
        m_windowId = found.split('\n', Qt::SkipEmptyParts).value(0);
        if (m_windowId.isEmpty())
            QThread::msleep(100);
    }
    return !m_windowId.isEmpty();
}

std::unique_ptr<QProcess> ProgramUnderX11::startAgain(const QStringList &arguments,
                                                      const QProcessEnvironment &environment) const
{
    auto again = std::make_unique<QProcess>();
    again->setWorkingDirectory(m_workingDir.path());
    again->setProcessEnvironment(environment);
    again->start(m_programDir.filePath("reader"), arguments);
    // Up to 20 s to finish; a run that is still going is killed, and the second wait collects it.
    if (!again->waitForFinished(20000))
        again->kill();
    again->waitForFinished(3000);
    return again;
}

namespace {

// A window that goes away while it is read is not the test's failure.
int ignoreError(Display *, XErrorEvent *)
{
    return 0;
}

// How many pixels of the window's upper part differ from its corner, which
// is page background; -1 when the window could not be read.
int pixelsOffBackground(Display *display, Window window)
{
    XWindowAttributes attributes;
    // Only a viewable window has contents that can be read; anything else counts as unreadable.
    if (!XGetWindowAttributes(display, window, &attributes) || attributes.map_state != IsViewable)
        return -1;
    // Only the top three fifths are read; for a 400 x 300 window that is 400 x 180 pixels.
    const int height = attributes.height * 3 / 5;
    XImage *image = XGetImage(display, window, 0, 0, unsigned(attributes.width), unsigned(height), AllPlanes, ZPixmap);
    if (!image)
        return -1;
    // Pixel (0, 0) stands for the background; every pixel with a different value counts, whatever
    // the colour depth.
    const unsigned long background = XGetPixel(image, 0, 0);
    int off = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < attributes.width; ++x) {
            if (XGetPixel(image, x, y) != background)
                ++off;
        }
    }
    XDestroyImage(image);
    return off;
}

} // namespace

bool ProgramUnderX11::waitForText(int timeoutMs) const
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    // xdotool prints window ids in decimal, so toULong() turns the id straight into an X window.
    const Window window = Window(m_windowId.toULong());
    // Xlib's default handler would end the test on an X error; the previous handler is restored
    // afterwards.
    XErrorHandler previous = XSetErrorHandler(ignoreError);
    // Glyphs of a line or two, not a stray pixel of a frame.
    const bool shown = QTest::qWaitFor([&] { return pixelsOffBackground(display, window) > 100; }, timeoutMs);
    XSetErrorHandler(previous);
    XCloseDisplay(display);
    return shown;
}

QRect ProgramUnderX11::geometry() const
{
    const QString info = windowInfo();
    // Reads the integer after a label in xwininfo's output, so "Width:  400" yields 400; a label
    // that is missing gives an empty capture and so 0.
    auto number = [&info](const char *label) {
        const QRegularExpression pattern(QString("%1:\\s+(-?\\d+)").arg(label));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QString ProgramUnderX11::windowInfo() const
{
    return run("xwininfo", {"-id", m_windowId});
}

QString ProgramUnderX11::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess tool;
    tool.start(program, arguments);
    // Waits at most 10 s; whatever the tool wrote by then is returned.
    tool.waitForFinished(10000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString ProgramUnderX11::xdotool(const QStringList &arguments, int *exitCode)
{
    return run("xdotool", arguments, exitCode);
}

bool ProgramUnderX11::focusOtherClient(QLineEdit &other)
{
    // The place (700, 500) lies clear of a program window at (100, 100) that is 400 x 300.
    other.setWindowTitle("other client");
    other.setGeometry(700, 500, 200, 40);
    other.show();
    if (!QTest::qWaitForWindowExposed(&other))
        return false;
    // With --sync, xdotool returns only after the focus has moved.
    xdotool({"windowfocus", "--sync", QString::number(other.winId())});
    return true;
}
