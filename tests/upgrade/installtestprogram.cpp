#include "installtestprogram.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <climits>
#include <csignal>
#include <unistd.h>

qint64 InstallTestProgram::start(const QString &standIn, const QString &file, const QByteArray &version)
{
    const QString dir = QFileInfo(file).path() + QLatin1Char('/');
    QDir().mkpath(dir);
    QFile versionFile(dir + QStringLiteral("version.txt"));
    if (!versionFile.open(QIODevice::WriteOnly) || versionFile.write(version) != version.size())
        return -1;
    versionFile.close();
    // An existing file is left as it is, so a test can start a program already placed there.
    if (!QFileInfo::exists(file) && !QFile::copy(standIn, file))
        return -1;
    qint64 pid = -1;
    if (!QProcess::startDetached(file, {}, dir, &pid))
        return -1;
    const QString started = line("start", pid, version.constData());
    // Example: pid 4242 with version 1.0 waits for the line start 4242 1.0, for at most 5 s.
    return QTest::qWaitFor([&] { return log(dir).contains(started); }, 5000) ? pid : -1;
}

QStringList InstallTestProgram::log(const QString &dir)
{
    QFile in(QDir(dir).filePath(QStringLiteral("standin.log")));
    if (!in.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString InstallTestProgram::line(const char *what, qint64 pid, const char *version)
{
    return QStringLiteral("%1 %2 %3").arg(QLatin1String(what)).arg(pid).arg(QLatin1String(version));
}

qint64 InstallTestProgram::pidOf(const QString &logLine)
{
    // The second space-separated field: exit 4242 1.0 gives 4242; anything unparsable gives 0.
    return logLine.section(QLatin1Char(' '), 1, 1).toLongLong();
}

QString InstallTestProgram::executableOf(qint64 pid)
{
    char buffer[PATH_MAX];
    const QByteArray link = QStringLiteral("/proc/%1/exe").arg(pid).toLocal8Bit();
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    return length > 0 ? QFile::decodeName(QByteArray(buffer, static_cast<int>(length))) : QString();
}

bool InstallTestProgram::runs(qint64 pid)
{
    return !executableOf(pid).isEmpty();
}

void InstallTestProgram::killBelow(const QString &root)
{
    // Canonical, because exe links hold resolved paths; the trailing slash keeps /tmp/a from
    // matching /tmp/ab.
    const QString prefix = QDir(root).canonicalPath() + QLatin1Char('/');
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (isPid && executableOf(pid).startsWith(prefix))
            ::kill(static_cast<pid_t>(pid), SIGKILL);
    }
}
