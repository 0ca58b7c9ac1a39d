#include "shell/useronly.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

// Without a way to ask who owns a folder or a connection, only a folder of
// the user's own making is used, and every peer counts as the user's.

bool UserOnly::privateFolder(const QString &path, QString *problem)
{
    const QFileInfo info(path);
    if (info.isSymLink() || (info.exists() && !info.isDir())) {
        *problem = QCoreApplication::translate("UserOnly", "不是文件夹");
        return false;
    }
    if (!info.exists() && !QDir().mkpath(path)) {
        *problem = QCoreApplication::translate("UserOnly", "无法创建");
        return false;
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return true;
}

bool UserOnly::ownFolder(const QString &path)
{
    return QFileInfo(path).isDir();
}

QString UserOnly::userKey()
{
    return QString::number(qHash(QDir::homePath()));
}

bool UserOnly::peerIsSameUser(qintptr)
{
    return true;
}

bool UserOnly::restrictToUser(const QString &path)
{
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}
