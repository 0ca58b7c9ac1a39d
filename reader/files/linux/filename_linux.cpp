/*
 * Linux side of FileName: every system call gets the path's escaped-UTF-8 bytes, so kept bytes
 * reach stat and getcwd unchanged.
 */
#include "files/filename.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <vector>

QByteArray FileName::toBytes(const QString &path)
{
    return escapedUtf8(path);
}

QString FileName::fromBytes(const QByteArray &bytes)
{
    return fromEscapedUtf8(bytes);
}

bool FileName::isFile(const QString &path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts as a file; an empty path is refused
    // before any call.
    return !path.isEmpty() && ::stat(toBytes(path).constData(), &st) == 0 && S_ISREG(st.st_mode);
}

qint64 FileName::size(const QString &path)
{
    struct stat st;
    if (path.isEmpty() || ::stat(toBytes(path).constData(), &st) != 0)
        return -1;
    return qint64(st.st_size);
}

QString FileName::currentFolder()
{
    std::vector<char> buffer(PATH_MAX);
    // getcwd fails with ERANGE while the buffer is too small: it doubles from PATH_MAX until the
    // path fits, and any other error gives an empty path.
    while (!::getcwd(buffer.data(), buffer.size())) {
        if (errno != ERANGE)
            return QString();
        buffer.resize(buffer.size() * 2);
    }
    return fromBytes(QByteArray(buffer.data()));
}
