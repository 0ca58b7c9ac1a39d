#ifndef INSTALLTESTPROGRAM_H
#define INSTALLTESTPROGRAM_H

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Drives copies of the stand-in program (installstandin): each copy logs
// "start <pid> <version>" and "exit <pid> <version>" to standin.log beside
// itself, the version being the content of version.txt there.
class InstallTestProgram
{
public:
    // Copies the stand-in to `file` unless it is there, writes `version`
    // beside it, starts it and waits for its start line. Returns its id or -1.
    static qint64 start(const QString &standIn, const QString &file, const QByteArray &version);
    static QStringList log(const QString &dir);
    static QString line(const char *what, qint64 pid, const char *version);
    static qint64 pidOf(const QString &logLine);
    static QString executableOf(qint64 pid);
    static bool runs(qint64 pid);
    // Kills every process whose executable lies below `root`: the copies a
    // test started itself and those the tool started for it.
    static void killBelow(const QString &root);
};

#endif
