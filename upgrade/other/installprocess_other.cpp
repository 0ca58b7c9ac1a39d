#include "installprocess.h"

// Without a reliable way to tie a process to its executable file here,
// no process is taken to be the program: nothing is stopped, and a copy
// over a busy file fails and is rolled back by the installer.
QList<qint64> InstallProcess::running(const QString &)
{
    return QList<qint64>();
}

bool InstallProcess::isRunning(qint64, const QString &)
{
    return false;
}

// A successful start is the only sign there is.
bool InstallProcess::isAlive(qint64)
{
    return true;
}

void InstallProcess::signalEnd(qint64, bool)
{
}
