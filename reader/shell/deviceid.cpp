/*
 * The identifier is the first 32 hex digits of a SHA-256 hash over the application id, a newline
 * and the machine id.
 */
#include "deviceid.h"

#include <QCryptographicHash>
#include <QSysInfo>

QString DeviceId::forApplication(const QString &appId)
{
    return fromMachineId(QSysInfo::machineUniqueId(), appId);
}

QString DeviceId::fromMachineId(const QByteArray &machineId, const QString &appId)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(appId.toUtf8());
    hash.addData(QByteArray("\n"));
    hash.addData(machineId);
    return QString::fromLatin1(hash.result().toHex().left(32));
}
