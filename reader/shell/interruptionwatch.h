#ifndef INTERRUPTIONWATCH_H
#define INTERRUPTIONWATCH_H

#include <QObject>

class QWidget;

// Tells whether reading in a window is interrupted: the window is hidden or
// minimised, or a dialog of the program is open, modal or not. Any window of
// the program shown, hidden or changing state is a reason to look again,
// once the event that brought it is over.
class InterruptionWatch : public QObject
{
    Q_OBJECT

public:
    explicit InterruptionWatch(QWidget *window);
    ~InterruptionWatch() override;

    bool isInterrupted() const { return m_interrupted; }

signals:
    void changed(bool interrupted);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool interruptedNow() const;
    void lookAgain();

    QWidget *const m_window;
    bool m_interrupted;
    bool m_lookPending = false;
};

#endif
