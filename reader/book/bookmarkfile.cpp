#include "bookmarkfile.h"
#include "bookmarkwriter.h"

#include "regularfile.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>

namespace {

// Long enough for a reader on a slow network folder, short enough that a
// stopped holder does not keep the program from ending.
constexpr int kLockWaitMs = 5000;

QByteArray encode(const QList<Bookmark> &list)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    out << qint32(list.size());
    for (const Bookmark &bookmark : list)
        out << bookmark;
    return out.status() == QDataStream::Ok ? bytes : QByteArray();
}

BookmarkFile::Outcome failure(BookmarkFile::Problem problem, int error = 0)
{
    BookmarkFile::Outcome outcome;
    outcome.problem = problem;
    outcome.error = error;
    return outcome;
}

void apply(const BookmarkFile::Change &change, QList<Bookmark> *list)
{
    using Kind = BookmarkFile::Change::Kind;
    switch (change.kind) {
    case Kind::SetPosition:
        if (list->isEmpty())
            list->append(change.bookmark);
        else
            (*list)[0] = change.bookmark;
        break;
    case Kind::Append:
        list->append(change.bookmark);
        break;
    case Kind::Remove:
        if (change.index >= 0 && change.index < list->size() && list->at(change.index) == change.bookmark) {
            list->removeAt(change.index);
        } else {
            const int at = list->indexOf(change.bookmark);
            if (at >= 0)
                list->removeAt(at);
        }
        break;
    case Kind::Rewrite:
        break;
    }
}

} // namespace

// Only the file name is rewritten: a ".txt" in a folder name must not send
// the bookmarks to another (usually missing) folder.
QString BookmarkFile::pathForBook(const QString &bookPath)
{
    const int nameStart = bookPath.lastIndexOf(QLatin1Char('/')) + 1;
    QString name = bookPath.mid(nameStart);
    name.replace(QLatin1String(".txt"), QLatin1String(".bmk"), Qt::CaseInsensitive);
    QString path = bookPath.left(nameStart) + name;
    if (!path.endsWith(QLatin1String(".bmk")))
        path += QLatin1String(".bmk");
    return path;
}

BookmarkFile::LoadResult BookmarkFile::load(const QString &path, QList<Bookmark> *list)
{
    BookmarkWriter::instance().flush();
    int error = 0;
    return read(path, list, &error);
}

BookmarkFile::LoadResult BookmarkFile::read(const QString &path, QList<Bookmark> *list, int *error)
{
    list->clear();
    QFile file;
    switch (RegularFile::openForReading(path, &file, error)) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::Missing:
        return LoadResult::Missing;
    case RegularFile::Status::NotRegular:
        return LoadResult::NotRegular;
    case RegularFile::Status::Failed:
        // No file can have a name the folder does not hold; saving says why.
        return *error == ENAMETOOLONG ? LoadResult::Missing : LoadResult::Unreadable;
    }
    QDataStream in(&file);
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return LoadResult::Damaged;
    // Compared unsigned: a negative count reads until the data runs out.
    for (quint32 i = 0; i < quint32(count); ++i) {
        Bookmark bookmark;
        in >> bookmark;
        if (in.status() != QDataStream::Ok)
            return LoadResult::Damaged;
        list->append(bookmark);
    }
    return LoadResult::Loaded;
}

BookmarkFile::Problem BookmarkFile::problemOf(int error)
{
    switch (error) {
    case 0:
        return Problem::None;
    case ENOSPC:
    case EDQUOT:
        return Problem::DiskFull;
    case EROFS:
        return Problem::ReadOnly;
    case EACCES:
    case EPERM:
        return Problem::NoPermission;
    case ENAMETOOLONG:
        return Problem::NameTooLong;
    case ENOENT:
    case ENOTDIR:
        return Problem::NoFolder;
    case EWOULDBLOCK:
        return Problem::Locked;
    default:
        return Problem::Other;
    }
}

// A symbolic link is written through: the new file replaces its target.
QString BookmarkFile::finalPath(const QString &path)
{
    QString target = path;
    for (int depth = 0; depth < 16; ++depth) {
        const QFileInfo info(target);
        if (!info.isSymLink())
            break;
        target = info.symLinkTarget();
    }
    return target;
}

// Beside the file, hidden; a name the folder cannot hold gives way to a
// short one derived from it.
QString BookmarkFile::lockPath(const QString &path)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral(".") + info.fileName() + QStringLiteral(".lock");
    if (QFile::encodeName(name).size() <= RegularFile::maxNameBytes(path))
        return info.path() + QLatin1Char('/') + name;
    const QByteArray hash = QCryptographicHash::hash(QFile::encodeName(info.fileName()), QCryptographicHash::Sha1);
    return info.path() + QStringLiteral("/.") + QString::fromLatin1(hash.toHex().left(24)) + QStringLiteral(".bmk.lock");
}

BookmarkFile::Outcome BookmarkFile::save(const QString &path, const QList<Bookmark> &list)
{
    const QByteArray bytes = encode(list);
    if (bytes.isEmpty())
        return failure(Problem::Other, EIO);
    const QString target = finalPath(path);
    int error = 0;
    // A bookmark file made read-only keeps its content.
    if (QFileInfo::exists(target) && !RegularFile::writable(target, &error))
        return failure(problemOf(error), error);
    return writeWhole(target, bytes);
}

BookmarkFile::Outcome BookmarkFile::writeWhole(const QString &target, const QByteArray &bytes)
{
    const QFileInfo info(target);
    if (QFile::encodeName(info.fileName()).size() > RegularFile::maxNameBytes(target))
        return failure(Problem::NameTooLong, ENAMETOOLONG);
    const bool exists = info.exists();
    int error = 0;
    // A short name in the same folder: a temporary name made from the file's
    // own would not fit where the file's name only just does.
    QTemporaryFile temporary(info.path() + QStringLiteral("/.bmk-XXXXXX"));
    if (!temporary.open()) {
        error = RegularFile::lastError();
        // A folder that admits no new file still lets the old one be rewritten.
        if (exists && RegularFile::rewriteInPlace(target, bytes, &error))
            return Outcome();
        return failure(problemOf(error ? error : EACCES), error);
    }
    if (!RegularFile::writeAndSync(temporary, bytes, &error))
        return failure(problemOf(error), error);
    temporary.setPermissions(exists ? QFile::permissions(target)
                                    : QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup
                                          | QFileDevice::ReadOther);
    if (!RegularFile::replace(temporary.fileName(), target, &error))
        return failure(problemOf(error), error);
    temporary.setAutoRemove(false);
    return Outcome();
}

BookmarkFile::Outcome BookmarkFile::update(const QString &path, const QList<Change> &changes, QList<Bookmark> *result)
{
    const QString target = finalPath(path);
    int error = 0;
    const int lock = RegularFile::lock(lockPath(target), target, kLockWaitMs, &error);
    if (lock < 0 && error == EWOULDBLOCK)
        return failure(Problem::Locked, error);
    // Without a lock (a folder that admits no new file and no old one to
    // lock) the write that follows meets the same wall and says why.
    Outcome outcome;
    QList<Bookmark> list;
    switch (read(target, &list, &error)) {
    case LoadResult::Missing:
    case LoadResult::Loaded:
        break;
    case LoadResult::Damaged:
        if (!keepAside(target, &error))
            outcome = failure(problemOf(error ? error : EIO), error);
        break;
    case LoadResult::NotRegular:
        outcome = failure(Problem::NotRegular);
        break;
    case LoadResult::Unreadable:
        outcome = failure(Problem::Unreadable, error);
        break;
    }
    if (outcome.ok()) {
        for (const Change &change : changes)
            apply(change, &list);
        outcome = save(target, list);
    }
    RegularFile::unlock(lock);
    if (outcome.ok() && result)
        *result = list;
    return outcome;
}

bool BookmarkFile::moveAside(const QString &path)
{
    BookmarkWriter::instance().flush();
    int error = 0;
    return keepAside(path, &error);
}

// A copy rather than a rename: if the disk cannot hold the copy, the
// damaged file is still where it was. The copy's name is cut short where the
// folder could not hold it whole.
bool BookmarkFile::keepAside(const QString &path, int *error)
{
    QFile file(path);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly)) {
        *error = EACCES;
        return false;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    const QFileInfo info(path);
    const int maxBytes = RegularFile::maxNameBytes(path);
    QString stem = info.fileName();
    const auto nameFor = [&stem](int n) {
        return stem + QLatin1String(".damaged") + (n > 1 ? QLatin1Char('.') + QString::number(n) : QString());
    };
    for (int n = 1;; ++n) {
        while (QFile::encodeName(nameFor(n)).size() > maxBytes && !stem.isEmpty())
            stem.chop(1);
        const QString target = info.path() + QLatin1Char('/') + nameFor(n);
        if (QFileInfo::exists(target) || QFileInfo(target).isSymLink())
            continue;
        const Outcome outcome = writeWhole(target, bytes);
        *error = outcome.error;
        return outcome.ok();
    }
}
