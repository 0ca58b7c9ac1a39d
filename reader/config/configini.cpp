#include "configini.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString ConfigFileName = QStringLiteral("myconfig.ini");

} // namespace

QString configIniPath()
{
    // A copy that carries its settings, or may write beside itself, keeps
    // them there as it always has. An installed copy in a folder its user
    // cannot write keeps them in the user's own configuration folder.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + QLatin1Char('/') + ConfigFileName;
    if (QFileInfo::exists(beside) || QFileInfo(programDir).isWritable())
        return beside;
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QLatin1Char('/') + ConfigFileName;
}

std::shared_ptr<QSettings> getConfigIni()
{
    auto settings = std::make_shared<QSettings>(configIniPath(), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads and writes INI files as UTF-8 by itself.
    settings->setIniCodec("UTF8");
#endif
    return settings;
}

ConfigIni::ConfigIni()
{
}
