#ifndef CONFIGINI_H
#define CONFIGINI_H

#include <QSettings>
#include <memory>

// The settings file myconfig.ini beside the program. Every caller takes a
// fresh QSettings, uses it and lets go, so each change is written at once.
std::shared_ptr<QSettings> getConfigIni();

class ConfigIni
{
public:
    ConfigIni();
};

#endif
