#ifndef DEVICEID_H
#define DEVICEID_H

#include <QString>

// The identifier this installation reports to the update service. It is
// stable for one machine but reveals nothing of it: a hash of the machine's
// own identifier salted with the application identifier.
class DeviceId
{
public:
    static QString forApplication(const QString &appId);
    static QString fromMachineId(const QByteArray &machineId, const QString &appId);
};

#endif
