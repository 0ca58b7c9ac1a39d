#ifndef INSTALLLAUNCHER_H
#define INSTALLLAUNCHER_H

#include <QString>
#include <QStringList>

// Hands a package to the updater tool. The tool is taken from this
// program's own directory by absolute path (never from the search path),
// and the paths travel as separate arguments, never through a shell.
class InstallLauncher
{
public:
    static QString toolPath();
    static QStringList arguments(const QString &packagePath, const QString &programPath);
    static bool start(const QString &packagePath, const QString &programPath);
};

#endif
