#ifndef QUITONSIGNALS_H
#define QUITONSIGNALS_H

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into a normal end of the event loop, so
// that the program unwinds as after 退出 and the last reading position
// reaches the disk. A signal handler may do next to nothing: it writes the
// signal's number into a pipe that the event loop watches.
class QuitOnSignals : public QObject
{
    Q_OBJECT
public:
    explicit QuitOnSignals(QObject *parent = nullptr);
    ~QuitOnSignals() override;

private:
    void onReadable();

    QSocketNotifier *m_notifier = nullptr;
};

#endif
