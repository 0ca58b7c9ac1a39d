#ifndef CONFIGINI_H
#define CONFIGINI_H

#include <QSettings>
#include <memory>

// The settings file myconfig.ini: beside the program when it is there, or
// when a portable copy's folder is writable; otherwise (an installed copy,
// or a folder the user cannot write) in the user's configuration folder
// (~/.config/<application name>/).
QString configIniPath();

// Every caller takes a fresh QSettings, uses it and lets go, so each
// change is written at once.
std::shared_ptr<QSettings> getConfigIni();

class ConfigIni
{
public:
    ConfigIni();
};

#endif
