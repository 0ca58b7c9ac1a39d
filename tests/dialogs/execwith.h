#ifndef EXECWITH_H
#define EXECWITH_H

#include <QDialog>
#include <QTimer>
#include <QtTest>

#include <functional>

// Runs the dialog modally, doing action once it shows; a dialog that the
// action fails to close is rejected after a while instead of hanging.
inline int execWith(QDialog &dialog, const std::function<void()> &action)
{
    QTimer::singleShot(0, &dialog, [&dialog, action] {
        if (QTest::qWaitForWindowExposed(&dialog))
            action();
    });
    QTimer::singleShot(5000, &dialog, &QDialog::reject);
    return dialog.exec();
}

#endif
