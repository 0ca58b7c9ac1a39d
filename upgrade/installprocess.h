#ifndef INSTALLPROCESS_H
#define INSTALLPROCESS_H

#include <QList>
#include <QString>
#include <QtGlobal>

// Stops and starts the program being updated. Only processes whose
// executable is exactly that file and that belong to the same user are
// touched; finding and signalling them is the platform part.
class InstallProcess
{
public:
    // Ids of the running processes of this user whose executable is `program`.
    static QList<qint64> running(const QString &program);
    // Asks them to end, forces those that do not, and waits until all have
    // ended. False when one is still running at the end.
    static bool stop(const QString &program);
    // Starts `program` detached, in its own directory, without arguments.
    // Returns its process id, or -1 when it could not be started.
    static qint64 start(const QString &program);
    // The process is still alive after `ms` milliseconds.
    static bool staysUp(qint64 pid, int ms);

private:
    static bool isRunning(qint64 pid, const QString &program);
    // Has not ended (a process that ended and was not yet reaped has).
    static bool isAlive(qint64 pid);
    static void signalEnd(qint64 pid, bool force);
    static bool waitForEnd(const QList<qint64> &pids, const QString &program, int timeoutMs);
};

#endif
