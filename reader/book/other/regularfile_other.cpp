/*
 * Opens, writes, renames and lists files through Qt and the C library, and turns Qt's failures
 * into errno values for callers: EACCES where a file cannot be opened, EIO for a failed write,
 * ENOSPC when growing a file fails, EEXIST when a move fails. lock() takes no lock and returns 0
 * as its handle, and maxNameBytes reports 255 for any folder.
 */
#include "book/regularfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>

// Without the system calls of a Unix system: regular files are told apart
// by their file information, writes are checked through Qt's own reports,
// and there is no lock between processes.

RegularFile::Status RegularFile::openForReading(const QString &path, QFile *file, int *error, Links links)
{
    const QFileInfo info(path);
    *error = 0;
    // The link test comes before the existence test, so a link to a missing target reports Link
    // rather than Missing.
    if (links == Links::Refuse && info.isSymLink())
        return Status::Link;
    if (!info.exists()) {
        *error = ENOENT;
        return Status::Missing;
    }
    // A folder or device reports NotRegular with the error left at 0.
    if (!info.isFile())
        return Status::NotRegular;
    file->setFileName(path);
    if (!file->open(QIODevice::ReadOnly)) {
        *error = file->error() == QFileDevice::PermissionsError ? EACCES : EIO;
        return Status::Failed;
    }
    return Status::Ok;
}

int RegularFile::lastError()
{
    return errno;
}

bool RegularFile::writeAndSync(QFileDevice &file, const QByteArray &bytes, int *error)
{
    // Success needs every byte written and the buffer flushed; any failure reports EIO, whatever
    // its cause.
    if (file.write(bytes) == bytes.size() && file.flush())
        return true;
    *error = EIO;
    return false;
}

bool RegularFile::rewriteInPlace(const QString &path, const QByteArray &bytes, int *error)
{
    QFile file(path);
    // Any open failure reports EACCES, whatever its cause.
    if (!file.open(QIODevice::ReadWrite)) {
        *error = EACCES;
        return false;
    }
    const qint64 oldSize = file.size();
    // The part beyond the old end is written first, so a failure there leaves the old content
    // untouched and the file is cut back to its old length.
    if (bytes.size() > oldSize) {
        if (!file.seek(oldSize) || file.write(bytes.mid(int(oldSize))) != bytes.size() - oldSize
            || !file.flush()) {
            file.resize(oldSize);
            *error = ENOSPC;
            return false;
        }
    }
    // Then the old range is overwritten from the start and the file is set to the new length,
    // which shortens it when the new content is smaller.
    if (!file.seek(0) || file.write(bytes.left(int(qMin<qint64>(oldSize, bytes.size())))) < 0
        || !file.resize(bytes.size()) || !file.flush()) {
        *error = EIO;
        return false;
    }
    return true;
}

bool RegularFile::replace(const QString &source, const QString &target, int *error)
{
    // QFile::encodeName gives each name in the local file-system encoding; std::rename's errno is
    // passed on.
    if (std::rename(QFile::encodeName(source).constData(), QFile::encodeName(target).constData()) == 0)
        return true;
    *error = errno;
    return false;
}

bool RegularFile::writable(const QString &path, int *error)
{
    if (QFileInfo(path).isWritable())
        return true;
    *error = EACCES;
    return false;
}

int RegularFile::lock(const QString &, const QString &, int, int *)
{
    return 0;
}

void RegularFile::unlock(int)
{
}

int RegularFile::maxNameBytes(const QString &)
{
    return 255;
}

// Without a way to ask who owns a link, none is written through.
bool RegularFile::ownLink(const QString &path, QString *target)
{
    *target = path;
    return !QFileInfo(path).isSymLink();
}

bool RegularFile::gone(const QString &path)
{
    const QFileInfo info(path);
    // A link whose target is missing fails exists() but is still a name in the folder, so it does
    // not count as gone.
    return !info.exists() && !info.isSymLink();
}

bool RegularFile::exists(const QString &path)
{
    return QFileInfo::exists(path);
}

bool RegularFile::remove(const QString &path)
{
    return QFile::remove(path);
}

QStringList RegularFile::namesIn(const QString &folder, const QString &prefix)
{
    // The filter is the prefix followed by a wildcard; hidden and system entries are listed too,
    // so names that begin with a dot are found.
    return QDir(folder).entryList({prefix + QLatin1Char('*')}, QDir::AllEntries | QDir::Hidden | QDir::System
                                                                   | QDir::NoDotAndDotDot);
}

QString RegularFile::writeNew(const QString &folder, const QByteArray &bytes, int mode, int *error)
{
    // QTemporaryFile replaces XXXXXX with a unique part and creates the file anew.
    QTemporaryFile file(folder + QStringLiteral("/.bmk-XXXXXX"));
    if (!file.open()) {
        *error = EACCES;
        return QString();
    }
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        *error = EIO;
        // On this failure the file is still set to remove itself, so it goes when the object goes
        // out of scope.
        return QString();
    }
    QFileDevice::Permissions permissions;
    if (mode & 0400) permissions |= QFileDevice::ReadOwner;
    if (mode & 0200) permissions |= QFileDevice::WriteOwner;
    if (mode & 0040) permissions |= QFileDevice::ReadGroup;
    if (mode & 0020) permissions |= QFileDevice::WriteGroup;
    if (mode & 0004) permissions |= QFileDevice::ReadOther;
    if (mode & 0002) permissions |= QFileDevice::WriteOther;
    // Only the read and write bits of mode carry over; execute and special bits are dropped.
    file.setPermissions(permissions);
    // Auto-removal is turned off only here, after the write and the permissions, so only a fully
    // written file outlives this function.
    file.setAutoRemove(false);
    return file.fileName();
}

int RegularFile::modeOf(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return -1;
    const QFileDevice::Permissions permissions = info.permissions();
    int mode = 0;
    // The reverse of writeNew's mapping: only read and write bits are reported, so execute bits
    // read as 0.
    if (permissions & QFileDevice::ReadOwner) mode |= 0400;
    if (permissions & QFileDevice::WriteOwner) mode |= 0200;
    if (permissions & QFileDevice::ReadGroup) mode |= 0040;
    if (permissions & QFileDevice::WriteGroup) mode |= 0020;
    if (permissions & QFileDevice::ReadOther) mode |= 0004;
    if (permissions & QFileDevice::WriteOther) mode |= 0002;
    return mode;
}

// EEXIST is reported for any failed rename, whether or not the target exists.
bool RegularFile::moveToNewName(const QString &source, const QString &target, int *error)
{
    // QFile::rename never replaces an existing file.
    if (QFile::rename(source, target))
        return true;
    *error = EEXIST;
    return false;
}
