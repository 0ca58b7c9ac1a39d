#include "configini.h"

#include <QCoreApplication>

std::shared_ptr<QSettings> getConfigIni()
{
    auto settings = std::make_shared<QSettings>(QCoreApplication::applicationDirPath() + "/myconfig.ini",
                                                QSettings::IniFormat);
    settings->setIniCodec("UTF8");
    return settings;
}

ConfigIni::ConfigIni()
{
}
