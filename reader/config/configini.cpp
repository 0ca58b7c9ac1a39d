#include "configini.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

const QString ConfigFileName = QStringLiteral("myconfig.ini");

} // namespace

QString configIniPath()
{
    // A copy that carries its settings, or a portable one that may write
    // beside itself, keeps them there as it always has.
    const QString programDir = QCoreApplication::applicationDirPath();
    const QString beside = programDir + QLatin1Char('/') + ConfigFileName;
    if (QFileInfo::exists(beside))
        return beside;
    // An installed copy (bin/ beside its private lib/<package>/) writes
    // nothing into its own folder, even where it could: run by root, or
    // installed into the user's home.
    const bool installed = QFileInfo(QDir(programDir).filePath(QStringLiteral(READER_PRIVATE_FROM_BIN))).isDir();
    if (!installed && QFileInfo(programDir).isWritable())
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
