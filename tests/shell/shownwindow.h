#ifndef SHOWNWINDOW_H
#define SHOWNWINDOW_H

#include "engine/reader.h"
#include "shell/mainwindow.h"

#include <QSignalSpy>
#include <QtTest>

// Shows the window and waits until it has started behind its first paint
// (global keys bound, update check begun) and its page has been laid out
// again for the size that paint gave it, so that neither can come between a
// test's steps. Call it on a window that has no book yet.
inline bool showLaidOut(MainWindow &window)
{
    QSignalSpy laidOut(window.reader(), &Reader::changed);
    window.show();
    return QTest::qWaitForWindowExposed(&window)
           && QTest::qWaitFor([&] { return laidOut.count() > 0 && window.updateDialog(); }, 10000);
}

#endif
