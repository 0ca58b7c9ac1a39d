#include "book/regularfile.h"
#include "files/filename.h"

#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cerrno>
#include <dirent.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int openNoWait(const QString &path, int flags)
{
    int fd;
    do {
        fd = ::open(FileName::toBytes(path).constData(), flags | O_NONBLOCK | O_CLOEXEC, 0644);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

bool isRegular(int fd)
{
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

bool writeAll(int fd, const char *data, qint64 size, off_t at)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size_t(size), at);
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        size -= done;
        at += done;
    }
    return true;
}

// A folder where another user may add, remove or rename names: a link
// found there may be someone else's doing, whoever owns it now.
bool sharedFolder(const QByteArray &folder)
{
    struct stat st {};
    if (::stat(folder.isEmpty() ? "." : folder.constData(), &st) != 0)
        return true;
    return (st.st_mode & (S_ISVTX | S_IWGRP | S_IWOTH)) != 0 || (st.st_uid != ::geteuid() && st.st_uid != 0);
}

QByteArray folderOf(const QByteArray &path)
{
    const int slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArray(".");
    return slash == 0 ? QByteArray("/") : path.left(slash);
}

} // namespace

RegularFile::Status RegularFile::openForReading(const QString &path, QFile *file, int *error, Links links)
{
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come.
    const int fd = openNoWait(path, O_RDONLY | (links == Links::Refuse ? O_NOFOLLOW : 0));
    if (fd < 0) {
        *error = errno;
        if (errno == ELOOP && links == Links::Refuse)
            return Status::Link;
        return errno == ENOENT ? Status::Missing : Status::Failed;
    }
    if (!isRegular(fd)) {
        ::close(fd);
        *error = 0;
        return Status::NotRegular;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file->setFileName(path);
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        *error = EIO;
        return Status::Failed;
    }
    *error = 0;
    return Status::Ok;
}

int RegularFile::lastError()
{
    return errno;
}

bool RegularFile::writeAndSync(QFileDevice &file, const QByteArray &bytes, int *error)
{
    if (writeAll(file.handle(), bytes.constData(), bytes.size(), 0) && ::fsync(file.handle()) == 0)
        return true;
    *error = errno;
    return false;
}

bool RegularFile::rewriteInPlace(const QString &path, const QByteArray &bytes, int *error)
{
    const int fd = openNoWait(path, O_WRONLY | O_NOFOLLOW);
    if (fd < 0) {
        *error = errno;
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        *error = S_ISREG(st.st_mode) ? errno : EINVAL;
        ::close(fd);
        return false;
    }
    const off_t oldSize = st.st_size;
    const off_t newSize = bytes.size();
    bool ok = true;
    // Whatever the new content needs beyond the old end is written first:
    // if the disk cannot take it, the old content has not been touched yet.
    if (newSize > oldSize) {
        ok = writeAll(fd, bytes.constData() + oldSize, newSize - oldSize, oldSize) && ::fsync(fd) == 0;
        if (!ok) {
            *error = errno;
            // The old length back, if the disk allows; the error to report
            // is the one above either way.
            const int restored = ::ftruncate(fd, oldSize);
            Q_UNUSED(restored)
            ::close(fd);
            return false;
        }
    }
    ok = writeAll(fd, bytes.constData(), qMin(oldSize, newSize), 0) && ::ftruncate(fd, newSize) == 0
         && ::fsync(fd) == 0;
    if (!ok)
        *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    return ok;
}

bool RegularFile::replace(const QString &source, const QString &target, int *error)
{
    if (std::rename(FileName::toBytes(source).constData(), FileName::toBytes(target).constData()) == 0)
        return true;
    *error = errno;
    return false;
}

bool RegularFile::writable(const QString &path, int *error)
{
    if (::access(FileName::toBytes(path).constData(), W_OK) == 0)
        return true;
    *error = errno;
    return false;
}

int RegularFile::lock(const QString &lockPath, const QString &fallbackPath, int timeoutMs, int *error)
{
    int fd = openNoWait(lockPath, O_RDWR | O_CREAT | O_NOFOLLOW);
    if (fd < 0 && errno != ELOOP)
        fd = openNoWait(lockPath, O_RDONLY | O_NOFOLLOW);
    // A folder that admits no new file: the file itself is rewritten in
    // place there, so its own descriptor stays the same file and can be
    // locked instead.
    if (fd < 0 && !fallbackPath.isEmpty())
        fd = openNoWait(fallbackPath, O_RDONLY | O_NOFOLLOW);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (!isRegular(fd)) {
        ::close(fd);
        *error = EINVAL;
        return -1;
    }
    // A holder that stops without ending (a stopped process) must not stop
    // this program from ending: give up after timeoutMs.
    for (int waited = 0;; waited += 10) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            *error = errno;
            break;
        }
        if (waited >= timeoutMs) {
            *error = EWOULDBLOCK;
            break;
        }
        QThread::msleep(10);
    }
    ::close(fd);
    return -1;
}

void RegularFile::unlock(int handle)
{
    if (handle >= 0)
        ::close(handle);
}

int RegularFile::maxNameBytes(const QString &path)
{
    const long max = ::pathconf(FileName::toBytes(QFileInfo(path).absolutePath()).constData(), _PC_NAME_MAX);
    return max > 0 ? int(max) : 255;
}

bool RegularFile::ownLink(const QString &path, QString *target)
{
    QByteArray current = FileName::toBytes(path);
    const uid_t me = ::geteuid();
    // As many links as the system itself follows.
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(current.constData(), &st) != 0) {
            // Missing: the write makes it. Anything else: the write says why.
            *target = FileName::fromBytes(current);
            return depth == 0 || errno == ENOENT;
        }
        if (!S_ISLNK(st.st_mode)) {
            *target = FileName::fromBytes(current);
            return depth == 0 || st.st_uid == me;
        }
        const QByteArray folder = folderOf(current);
        if (st.st_uid != me || sharedFolder(folder))
            return false;
        QByteArray next(int(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        const ssize_t length = ::readlink(current.constData(), next.data(), size_t(next.size()));
        if (length <= 0 || length >= next.size())
            return false;
        next.truncate(int(length));
        current = next.startsWith('/') ? next : folder + '/' + next;
    }
    return false;
}

bool RegularFile::gone(const QString &path)
{
    struct stat st {};
    return ::lstat(FileName::toBytes(path).constData(), &st) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

bool RegularFile::exists(const QString &path)
{
    struct stat st {};
    return ::stat(FileName::toBytes(path).constData(), &st) == 0;
}

bool RegularFile::remove(const QString &path)
{
    return ::unlink(FileName::toBytes(path).constData()) == 0;
}

QStringList RegularFile::namesIn(const QString &folder, const QString &prefix)
{
    QStringList names;
    DIR *const dir = ::opendir(FileName::toBytes(folder).constData());
    if (!dir)
        return names;
    const QByteArray start = FileName::toBytes(prefix);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name.startsWith(start) && name != "." && name != "..")
            names << FileName::fromBytes(name);
    }
    ::closedir(dir);
    return names;
}

QString RegularFile::writeNew(const QString &folder, const QByteArray &bytes, int mode, int *error)
{
    // A short name: one made from the file's own would not fit where the
    // file's name only just does. mkostemp opens with O_CREAT | O_EXCL, which
    // never follows a link and never takes a name that is there.
    QByteArray name = FileName::toBytes(folder) + "/.bmk-XXXXXX";
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) {
        *error = errno;
        return QString();
    }
    bool ok = writeAll(fd, bytes.constData(), bytes.size(), 0) && ::fchmod(fd, mode_t(mode)) == 0 && ::fsync(fd) == 0;
    if (!ok)
        *error = errno;
    if (::close(fd) != 0 && ok) {
        *error = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(name.constData());
        return QString();
    }
    return FileName::fromBytes(name);
}

int RegularFile::modeOf(const QString &path)
{
    struct stat st {};
    if (::lstat(FileName::toBytes(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

bool RegularFile::moveToNewName(const QString &source, const QString &target, int *error)
{
    const QByteArray from = FileName::toBytes(source);
    const QByteArray to = FileName::toBytes(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS) {
        *error = errno;
        return false;
    }
    // A file system without the flag: a hard link fails on any existing name
    // just the same.
    if (::link(from.constData(), to.constData()) != 0) {
        *error = errno;
        return false;
    }
    ::unlink(from.constData());
    return true;
}
