#ifndef PROGRAMUNDERX11_H
#define PROGRAMUNDERX11_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSettings>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class QLineEdit;

// The real reader, copied into a program directory of its own (so that its
// myconfig.ini and translations/ are private), started from another working
// directory and driven from outside with xdotool. launch() starts it without
// looking for an X11 window, for a run under another window system.
class ProgramUnderX11
{
public:
    ProgramUnderX11();
    ~ProgramUnderX11();

    QString dir() const { return m_programDir.path(); }
    QString programPath() const { return m_programDir.filePath("reader"); }
    // Where the program is started from, for books named by a relative path.
    QString workingDir() const { return m_workingDir.path(); }
    std::unique_ptr<QSettings> settings() const;
    // Settings that open book at the start, in a window of 400 x 300 at
    // (100, 100) that keeps its place.
    void opensAtStart(const QString &book) const;
    // A book of 400 lines at path, many pages of such a window.
    static bool writeLongBook(const QString &path);

    bool start(const QString &windowName = QStringLiteral("墨隐阅读器"), const QStringList &arguments = {});
    // Starts the same copy once more from the same folder, as a second start
    // from a file manager or a shell would, and waits for it to end. The
    // process is returned finished, its output unread.
    std::unique_ptr<QProcess> startAgain(const QStringList &arguments,
                                         const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment()) const;
    // Starts the program without waiting for its window.
    bool launch(const QProcessEnvironment &environment, const QStringList &arguments = {});
    QString window() const { return m_windowId; }
    // Waits until the upper part of the window shows text: the page has been
    // laid out for the window's size and painted, so a turn has a page to
    // turn. False when none showed within the time.
    bool waitForText(int timeoutMs = 10000) const;
    QRect geometry() const;
    QString windowInfo() const;
    bool running() const { return m_process.state() == QProcess::Running; }
    QProcess &program() { return m_process; }

    static QString run(const QString &program, const QStringList &arguments, int *exitCode = nullptr);
    static QString xdotool(const QStringList &arguments, int *exitCode = nullptr);
    // Shows other away from the program's window and gives it the X focus,
    // as another client taking the focus would. Its text then tells whether
    // a key reached it. False when it was never exposed.
    static bool focusOtherClient(QLineEdit &other);

private:
    bool launch(const QStringList &arguments);
    QTemporaryDir m_programDir;
    QTemporaryDir m_workingDir;
    QProcess m_process;
    QString m_windowId;
};

#endif
