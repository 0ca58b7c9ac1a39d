/*
 * Stops the program in two rounds and can start it again. stop asks every matching process to end
 * and polls for up to kGraceMs. It then forces those still running and polls for up to kForcedMs.
 * start launches the program detached, and staysUp watches whether it lives through a given time.
 * Finding, testing and signalling processes go through running, isRunning, isAlive and signalEnd.
 */
#include "installprocess.h"

#include <QDeadlineTimer>
#include <QFileInfo>
#include <QProcess>
#include <QThread>

namespace {
// A program that ignores the polite request within this time is forced.
constexpr int kGraceMs = 10000;
constexpr int kForcedMs = 5000;
constexpr int kPollMs = 20;
}

bool InstallProcess::stop(const QString &program)
{
    const QList<qint64> pids = running(program);
    if (pids.isEmpty())
        return true;
    for (const qint64 pid : pids)
        signalEnd(pid, false);
    if (waitForEnd(pids, program, kGraceMs))
        return true;
    for (const qint64 pid : pids) {
        if (isRunning(pid, program))
            signalEnd(pid, true);
    }
    return waitForEnd(pids, program, kForcedMs);
}

qint64 InstallProcess::start(const QString &program)
{
    const QFileInfo info(program);
    qint64 pid = -1;
    // Runs the absolute path with the program's own directory as its working directory.
    // startDetached fills pid.
    if (!QProcess::startDetached(info.absoluteFilePath(), QStringList(), info.absolutePath(), &pid))
        return -1;
    return pid;
}

bool InstallProcess::staysUp(qint64 pid, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
        if (!isAlive(pid))
            return false;
        QThread::msleep(kPollMs);
    }
    // Tested once more after the deadline, so a process that died during the last sleep counts as
    // down.
    return isAlive(pid);
}

bool InstallProcess::waitForEnd(const QList<qint64> &pids, const QString &program, int timeoutMs)
{
    const QDeadlineTimer deadline(timeoutMs);
    for (;;) {
        bool anyLeft = false;
        // Once one process is found running, the rest are not tested in that round.
        for (const qint64 pid : pids)
            anyLeft = anyLeft || isRunning(pid, program);
        if (!anyLeft)
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(kPollMs);
    }
}
