#ifndef SCREENWATCH_H
#define SCREENWATCH_H

#include <QObject>
#include <QTimer>

class QScreen;

// Tells once when the screens have changed: one added or removed, moved,
// resized, or a panel taking more or less of one. A monitor unplugged
// brings several such signals in a row, and the screen list is only
// settled after them, so they are answered together on the next turn of
// the event loop.
class ScreenWatch : public QObject
{
    Q_OBJECT

public:
    explicit ScreenWatch(QObject *parent = nullptr);

signals:
    void changed();

private:
    void watch(QScreen *screen);

    QTimer m_settle;
};

#endif
