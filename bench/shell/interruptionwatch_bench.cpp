#include "shell/interruptionwatch.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include <cstdio>
#include <memory>

namespace {

// Every event of the program passes the watch; this is what it costs one.
double nsPerEvent(QWidget &target, int rounds)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        QEvent event(QEvent::User);
        QCoreApplication::sendEvent(&target, &event);
    }
    return double(timer.nsecsElapsed()) / rounds;
}

// A dialog shown and hidden, and the look at the windows that follows.
double usPerDialog(QWidget &owner, int rounds)
{
    QDialog dialog(&owner);
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < rounds; ++i) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.hide();
        QCoreApplication::processEvents();
    }
    return timer.nsecsElapsed() / 1e3 / rounds;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(400, 300);
    window.show();
    // A reader's window has a few dozen widgets; the watch looks at windows only.
    for (int i = 0; i < 40; ++i)
        (new QWidget(&window))->show();
    QCoreApplication::processEvents();

    constexpr int Events = 2000000;
    constexpr int Dialogs = 300;
    std::printf("event without the watch: %.1f ns\n", nsPerEvent(window, Events));
    std::printf("dialog shown and hidden without the watch: %.1f us\n", usPerDialog(window, Dialogs));
    auto watch = std::make_unique<InterruptionWatch>(&window);
    std::printf("event with the watch: %.1f ns\n", nsPerEvent(window, Events));
    std::printf("dialog shown and hidden with the watch: %.1f us\n", usPerDialog(window, Dialogs));
    return 0;
}
