/*
 * Collapses screen additions, removals and geometry changes into one changed() signal. Each of
 * them restarts a zero-interval single-shot timer, and restarting a running timer queues no second
 * timeout, so a burst within one event-loop turn yields a single signal.
 */
#include "screenwatch.h"

#include <QGuiApplication>
#include <QScreen>

ScreenWatch::ScreenWatch(QObject *parent)
    : QObject(parent)
{
    m_settle.setSingleShot(true);
    m_settle.setInterval(0);
    connect(&m_settle, &QTimer::timeout, this, &ScreenWatch::changed);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &ScreenWatch::watch);
    // watch() is connected first, so an added screen is being watched before the timer fires.
    connect(qGuiApp, &QGuiApplication::screenAdded, &m_settle, QOverload<>::of(&QTimer::start));
    connect(qGuiApp, &QGuiApplication::screenRemoved, &m_settle, QOverload<>::of(&QTimer::start));
    const auto screens = QGuiApplication::screens();
    for (QScreen *screen : screens)
        watch(screen);
}

void ScreenWatch::watch(QScreen *screen)
{
    connect(screen, &QScreen::geometryChanged, &m_settle, QOverload<>::of(&QTimer::start));
    connect(screen, &QScreen::availableGeometryChanged, &m_settle, QOverload<>::of(&QTimer::start));
}
