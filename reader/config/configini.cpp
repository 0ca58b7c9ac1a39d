#include "configini.h"

#include <QCoreApplication>

std::shared_ptr<QSettings> getConfigIni()
{
    auto settings = std::make_shared<QSettings>(QCoreApplication::applicationDirPath() + "/myconfig.ini",
                                                QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads and writes INI files as UTF-8 by itself.
    settings->setIniCodec("UTF8");
#endif
    return settings;
}

ConfigIni::ConfigIni()
{
}
