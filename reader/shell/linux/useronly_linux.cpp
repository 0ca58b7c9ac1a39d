/*
 * Checks and sets ownership by the effective user on Linux: folders made or tested as private to
 * that user, a socket peer's user compared with it, a file narrowed to owner read-write, and the
 * user id given as decimal text. Failures of privateFolder come back as text through problem.
 */
#include "shell/useronly.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

bool UserOnly::privateFolder(const QString &path, QString *problem)
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST falls through to the checks below, so an existing folder passes only if it already
    // meets them; problem must not be null, since every failure writes to it.
    if (::mkdir(name.constData(), 0700) == 0) {
        // Made now: the umask may have taken the user's own rights too.
        ::chmod(name.constData(), 0700);
    } else if (errno != EEXIST) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    // Not followed: a link there may be anyone's, to anywhere.
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0) {
        *problem = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *problem = QCoreApplication::translate("UserOnly", "不是文件夹");
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        *problem = QCoreApplication::translate("UserOnly", "属于另一个用户");
        return false;
    }
    // Any group or other bit fails, e.g. mode 0750 & 077 = 050.
    if ((st.st_mode & 077) != 0) {
        *problem = QCoreApplication::translate("UserOnly", "其他用户也能进入");
        return false;
    }
    return true;
}

bool UserOnly::ownFolder(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid();
}

QString UserOnly::userKey()
{
    return QString::number(::geteuid());
}

bool UserOnly::peerIsSameUser(qintptr socketDescriptor)
{
    struct ucred peer {};
    socklen_t size = sizeof(peer);
    if (::getsockopt(int(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof(peer))
        return false;
    return peer.uid == ::geteuid();
}

bool UserOnly::restrictToUser(const QString &path)
{
    return ::chmod(QFile::encodeName(path).constData(), 0600) == 0;
}
