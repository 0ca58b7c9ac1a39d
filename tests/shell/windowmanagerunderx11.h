#ifndef WINDOWMANAGERUNDERX11_H
#define WINDOWMANAGERUNDERX11_H

#include "privatesessionbus.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A real window manager of Debian's on the test's X server, with the
// configuration its package ships and a home of its own: "openbox",
// "xfwm4" (with its compositor, and the settings daemon it reads its keys
// from on a private session bus) or "fluxbox".
class WindowManagerUnderX11
{
public:
    explicit WindowManagerUnderX11(const QString &name);
    ~WindowManagerUnderX11();
    WindowManagerUnderX11(const WindowManagerUnderX11 &) = delete;
    WindowManagerUnderX11 &operator=(const WindowManagerUnderX11 &) = delete;

    // Whether it manages the screen and holds its own keys (it grabs
    // Ctrl+Alt+Left, as all three ship).
    bool isReady();
    // Whether a compositing manager owns the screen.
    static bool isCompositing();

private:
    static bool ownsKeys();

    QTemporaryDir m_home;
    std::unique_ptr<PrivateSessionBus> m_bus;
    QProcess m_settings;
    QProcess m_process;
};

#endif
