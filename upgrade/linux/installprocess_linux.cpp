/*
 * Finds and stops this user's processes that run a given executable by reading the Linux /proc
 * file system. running() walks the numeric /proc entries, skipping its own process. It keeps each
 * pid whose /proc directory belongs to the effective user and whose exe link equals the program's
 * canonical path. isRunning() makes the same path test for one pid without the owner test.
 * isAlive() reads the state letter from /proc/<pid>/stat, and signalEnd() sends SIGTERM, or
 * SIGKILL when forced.
 */
#include "installprocess.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <climits>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

QString procPath(qint64 pid)
{
    return QStringLiteral("/proc/%1").arg(pid);
}

// The kernel's own record of the executable; a zombie or a process of
// another user without access yields nothing.
QString executableOf(qint64 pid)
{
    char buffer[PATH_MAX];
    const QByteArray link = QFile::encodeName(procPath(pid) + QStringLiteral("/exe"));
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // readlink does not add a terminating zero and cuts long targets silently, so a length that
    // fills the whole buffer is treated as a possibly cut path and rejected.
    if (length <= 0 || length >= static_cast<ssize_t>(sizeof buffer))
        return QString();
    return QFile::decodeName(QByteArray(buffer, static_cast<int>(length)));
}

bool ownedByMe(qint64 pid)
{
    struct stat info {};
    const QByteArray path = QFile::encodeName(procPath(pid));
    // The /proc/<pid> directory is owned by the process's user, so comparing with the effective
    // uid leaves out other users' processes.
    return ::stat(path.constData(), &info) == 0 && info.st_uid == ::geteuid();
}

} // namespace

QList<qint64> InstallProcess::running(const QString &program)
{
    QList<qint64> pids;
    // The exe link holds a resolved path, so the program path is made canonical too; it comes back
    // empty when the file does not exist, and then nothing matches.
    const QString wanted = QFileInfo(program).canonicalFilePath();
    if (wanted.isEmpty())
        return pids;
    const qint64 self = QCoreApplication::applicationPid();
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        // Entries such as "self" or "sys" fail the number test; the tool's own pid is skipped so
        // it never counts or stops itself.
        if (!isPid || pid == self)
            continue;
        if (ownedByMe(pid) && executableOf(pid) == wanted)
            pids.append(pid);
    }
    return pids;
}

bool InstallProcess::isRunning(qint64 pid, const QString &program)
{
    const QString wanted = QFileInfo(program).canonicalFilePath();
    return !wanted.isEmpty() && executableOf(pid) == wanted;
}

bool InstallProcess::isAlive(qint64 pid)
{
    QFile stat(procPath(pid) + QStringLiteral("/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may itself hold blanks and brackets
    const QByteArray line = stat.readAll();
    // The last ')' closes the name even when the name holds brackets: in "12 (a) b) S 1" it is the
    // one after b, and two places on stands S.
    const int nameEnd = line.lastIndexOf(')');
    if (nameEnd < 0 || nameEnd + 2 >= line.size())
        return false;
    const char state = line.at(nameEnd + 2);
    // Z is a zombie and X a dead process; both have ended even though their /proc entry still
    // reads.
    return state != 'Z' && state != 'X';
}

void InstallProcess::signalEnd(qint64 pid, bool force)
{
    ::kill(static_cast<pid_t>(pid), force ? SIGKILL : SIGTERM);
}
