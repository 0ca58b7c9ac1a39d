#include "windowplatform.h"

#include <QGuiApplication>

bool WindowPlatform::isWayland()
{
    return isWayland(QGuiApplication::platformName());
}

// Qt's Wayland plugins are all named after it: wayland, wayland-egl,
// wayland-xcomposite-egl and the like.
bool WindowPlatform::isWayland(const QString &platformName)
{
    return platformName.startsWith(QLatin1String("wayland"));
}
