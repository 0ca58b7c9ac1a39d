#ifndef WESTONCOMPOSITOR_H
#define WESTONCOMPOSITOR_H

#include <QImage>
#include <QRect>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

// A private weston for one test: a runtime directory of its own (0700, as
// Wayland insists), a socket named after this process, its desktop shell on
// a plain blue background without panel or animations, and its screenshooter
// open to any client (--debug), so that a test sees what the compositor shows.
//
// The headless back end has no seat at all; nested in the test's own Xvfb,
// weston gets a pointer and a keyboard, and what xdotool does to its output
// window reaches the clients as real Wayland input, with the serials that a
// request to move or resize a window must carry.
class WestonCompositor
{
public:
    enum Backend { Headless, NestedInX11 };

    static constexpr QRgb Background = 0xff0000ff;

    explicit WestonCompositor(Backend backend, QSize outputSize = QSize(800, 600));
    ~WestonCompositor();

    // False, with weston's log on stderr, when no socket came up.
    bool start();
    QString socketName() const { return m_socketName; }
    QSize outputSize() const { return m_outputSize; }
    QString runtimeDir() const { return m_runtimeDir.path(); }
    // What a client needs to reach this compositor through Qt's Wayland plugin.
    QProcessEnvironment clientEnvironment() const;
    // The compositor's output as its screenshooter sees it; null on failure.
    QImage screenshot() const;
    // Where the output window lies on the X screen (nested back end only),
    // for turning output coordinates into xdotool's; null when not found.
    QRect outputWindow() const;
    QString log() const;

private:
    const Backend m_backend;
    const QSize m_outputSize;
    QTemporaryDir m_runtimeDir;
    QString m_socketName;
    QProcess m_weston;
};

#endif
