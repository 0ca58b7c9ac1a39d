/*
 * Times a HotKeyManager in two ways: building and destroying one, averaged per round, and passing
 * key-press events to its onKeyPressed, averaged per press while hotKeyPressed emissions are
 * counted. main makes the QApplication before any manager. It removes the settings file beside the
 * executable so that no saved state carries in, and prints the platform the results belong to.
 */
#include "hotkeys/hotkeymanager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QTextStream>
#include <QVector>

#include <cstdio>

namespace {

double managerLifetimeMs(int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        HotKeyManager manager;
    }
    // Nanoseconds are turned into milliseconds and then divided per round: 50 rounds taking 100 ms
    // in all print 2.00.
    return timer.nsecsElapsed() / 1e6 / rounds;
}

double keyPressNs(HotKeyManager &manager, int presses, int *matched)
{
    // A mix of bound keys, unbound keys and keypad arrows, as typing gives.
    // Events cannot be copied under Qt 6, so they live in a plain array.
    QKeyEvent events[] = {
        {QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier},
        {QEvent::KeyPress, Qt::Key_Left, Qt::KeypadModifier},
        {QEvent::KeyPress, Qt::Key_Q, Qt::NoModifier},
        {QEvent::KeyPress, Qt::Key_O, Qt::ShiftModifier},
        {QEvent::KeyPress, Qt::Key_BracketRight, Qt::NoModifier},
        {QEvent::KeyPress, Qt::Key_F5, Qt::ControlModifier},
    };
    // Six events are taken in turn by i % kinds, so 600000 presses give each of them 100000 times.
    const int kinds = int(sizeof events / sizeof events[0]);
    int count = 0;
    // The lambda holds count by reference, so the connection is dropped before count goes out of
    // scope.
    const QMetaObject::Connection connection =
        QObject::connect(&manager, &HotKeyManager::hotKeyPressed, [&count](int) { ++count; });
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < presses; ++i)
        manager.onKeyPressed(&events[i % kinds]);
    const double ns = double(timer.nsecsElapsed()) / presses;
    QObject::disconnect(connection);
    *matched = count;
    return ns;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QFile::remove(QCoreApplication::applicationDirPath() + QStringLiteral("/myconfig.ini"));
    std::printf("platform: %s\n", qPrintable(QGuiApplication::platformName()));

    const int rounds = 50;
    std::printf("manager with 16 global grabs, built and destroyed: %.2f ms per round (%d rounds)\n",
                managerLifetimeMs(rounds), rounds);

    HotKeyManager manager;
    const int presses = 600000;
    int matched = 0;
    const double ns = keyPressNs(manager, presses, &matched);
    std::printf("in-window key press matched against 32 keys: %.0f ns per press (%d presses, %d matched)\n",
                ns, presses, matched);
    return 0;
}
