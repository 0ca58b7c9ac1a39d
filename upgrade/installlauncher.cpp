/*
 * Builds and starts the updater tool's command: the tool's absolute path beside this program, with
 * the arguments "install", package and program. start launches it detached, with this program's
 * directory as its working directory.
 */
#include "installlauncher.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

QString InstallLauncher::toolPath()
{
    // The tool carries the same file-name suffix as this program (".exe"
    // where executables have one).
    const QString suffix = QFileInfo(QCoreApplication::applicationFilePath()).suffix();
    // For example, a program named "editor.exe" gives "upgrade.exe", and one with no suffix gives
    // "upgrade".
    const QString name = suffix.isEmpty() ? QStringLiteral("upgrade")
                                          : QStringLiteral("upgrade.") + suffix;
    return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(name);
}

QStringList InstallLauncher::arguments(const QString &packagePath, const QString &programPath)
{
    return {QStringLiteral("install"), packagePath, programPath};
}

bool InstallLauncher::start(const QString &packagePath, const QString &programPath)
{
    return QProcess::startDetached(toolPath(), arguments(packagePath, programPath),
                                   QCoreApplication::applicationDirPath());
}
