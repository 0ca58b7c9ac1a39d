/*
 * Elsewhere FileName hands paths to Qt's own encoding and file classes unchanged.
 */
#include "files/filename.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// Names elsewhere are Unicode, which Qt keeps whole.
QByteArray FileName::toBytes(const QString &path)
{
    return QFile::encodeName(path);
}

QString FileName::fromBytes(const QByteArray &bytes)
{
    return QFile::decodeName(bytes);
}

bool FileName::isFile(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

qint64 FileName::size(const QString &path)
{
    const QFileInfo info(path);
    // An empty path gives -1 at once; a missing file gives -1 instead of the size QFileInfo
    // reports for it.
    return path.isEmpty() || !info.exists() ? -1 : info.size();
}

QString FileName::currentFolder()
{
    return QDir::currentPath();
}
