#ifndef FRESHCONFIG_H
#define FRESHCONFIG_H

#include <QCoreApplication>
#include <QFile>
#include <QString>

// The program keeps its settings beside itself; each test executable has a
// folder of its own, so removing the file there starts from the defaults.
inline QString configIniBesideProgram()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/myconfig.ini");
}

inline void removeConfigIni()
{
    QFile::remove(configIniBesideProgram());
}

#endif
