#include "bookmarkfile.h"

#include "regularfile.h"

#include "files/filename.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QDir>
#include <QFileInfo>

#include <cerrno>

namespace {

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

} // namespace

void BookmarkFile::applyChange(const Change &change, QList<Bookmark> *list)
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
    list->clear();
    QString target;
    if (!RegularFile::ownLink(path, &target))
        return LoadResult::Link;
    int error = 0;
    return read(target, list, &error);
}

// target is never read through a link: a link that may be followed has
// been followed before.
BookmarkFile::LoadResult BookmarkFile::read(const QString &target, QList<Bookmark> *list, int *error,
                                            QByteArray *bytes)
{
    list->clear();
    QFile file;
    switch (RegularFile::openForReading(target, &file, error, RegularFile::Links::Refuse)) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::Missing:
        return LoadResult::Missing;
    case RegularFile::Status::NotRegular:
        return LoadResult::NotRegular;
    case RegularFile::Status::Link:
        return LoadResult::Link;
    case RegularFile::Status::Failed:
        // No file can have a name the folder does not hold; saving says why.
        return *error == ENAMETOOLONG ? LoadResult::Missing : LoadResult::Unreadable;
    }
    const QByteArray content = file.readAll();
    if (bytes)
        *bytes = content;
    QDataStream in(content);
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

// Beside the file, hidden; a name the folder cannot hold gives way to a
// short one derived from it.
QString BookmarkFile::lockPath(const QString &path)
{
    const QFileInfo info(path);
    const QString name = QStringLiteral(".") + info.fileName() + QStringLiteral(".lock");
    if (FileName::toBytes(name).size() <= RegularFile::maxNameBytes(path))
        return info.path() + QLatin1Char('/') + name;
    const QByteArray hash = QCryptographicHash::hash(FileName::toBytes(info.fileName()), QCryptographicHash::Sha1);
    return info.path() + QStringLiteral("/.") + QString::fromLatin1(hash.toHex().left(24)) + QStringLiteral(".bmk.lock");
}

BookmarkFile::Outcome BookmarkFile::save(const QString &path, const QList<Bookmark> &list)
{
    const QByteArray bytes = encode(list);
    if (bytes.isEmpty())
        return failure(Problem::Other, EIO);
    QString target;
    if (!RegularFile::ownLink(path, &target))
        return failure(Problem::Link);
    int error = 0;
    // A bookmark file made read-only keeps its content.
    if (RegularFile::exists(target) && !RegularFile::writable(target, &error))
        return failure(problemOf(error), error);
    return writeWhole(target, bytes);
}

BookmarkFile::Outcome BookmarkFile::writeWhole(const QString &target, const QByteArray &bytes)
{
    const QFileInfo info(target);
    if (FileName::toBytes(info.fileName()).size() > RegularFile::maxNameBytes(target))
        return failure(Problem::NameTooLong, ENAMETOOLONG);
    const int mode = RegularFile::modeOf(target);
    int error = 0;
    const QString temporary = RegularFile::writeNew(info.path(), bytes, mode >= 0 ? mode : 0644, &error);
    if (temporary.isEmpty()) {
        // A folder that admits no new file still lets the old one be rewritten.
        if (mode >= 0 && (error == EACCES || error == EPERM || error == ENOSPC || error == EDQUOT)) {
            int inPlaceError = 0;
            if (RegularFile::rewriteInPlace(target, bytes, &inPlaceError))
                return Outcome();
            error = inPlaceError;
        }
        return failure(problemOf(error ? error : EACCES), error);
    }
    if (!RegularFile::replace(temporary, target, &error)) {
        RegularFile::remove(temporary);
        return failure(problemOf(error), error);
    }
    return Outcome();
}

BookmarkFile::Outcome BookmarkFile::update(const QString &path, const QList<Change> &changes, QList<Bookmark> *result,
                                           int lockWaitMs)
{
    // No bookmark file (nor lock) is made beside a book that is gone.
    for (const Change &change : changes) {
        if (!change.book.isEmpty() && RegularFile::gone(change.book))
            return failure(Problem::BookGone, ENOENT);
    }
    QString target;
    if (!RegularFile::ownLink(path, &target))
        return failure(Problem::Link);
    int error = 0;
    const int lock = RegularFile::lock(lockPath(target), target, lockWaitMs, &error);
    if (lock < 0 && error == EWOULDBLOCK)
        return failure(Problem::Locked, error);
    // Without a lock (a folder that admits no new file and no old one to
    // lock) the write that follows meets the same wall and says why.
    Outcome outcome;
    QList<Bookmark> list;
    QByteArray bytes;
    switch (read(target, &list, &error, &bytes)) {
    case LoadResult::Missing:
    case LoadResult::Loaded:
        break;
    case LoadResult::Damaged:
        if (!keepAside(target, bytes, &error))
            outcome = failure(problemOf(error ? error : EIO), error);
        break;
    case LoadResult::NotRegular:
        outcome = failure(Problem::NotRegular);
        break;
    case LoadResult::Link:
        // Put there since ownLink looked.
        outcome = failure(Problem::Link);
        break;
    case LoadResult::Unreadable:
        outcome = failure(Problem::Unreadable, error);
        break;
    }
    if (outcome.ok()) {
        for (const Change &change : changes)
            applyChange(change, &list);
        const QByteArray encoded = encode(list);
        outcome = encoded.isEmpty() ? failure(Problem::Other, EIO) : Outcome();
        // A bookmark file made read-only keeps its content.
        if (outcome.ok() && RegularFile::exists(target) && !RegularFile::writable(target, &error))
            outcome = failure(problemOf(error), error);
        if (outcome.ok())
            outcome = writeWhole(target, encoded);
    }
    RegularFile::unlock(lock);
    if (outcome.ok() && result)
        *result = list;
    return outcome;
}

bool BookmarkFile::moveAside(const QString &path)
{
    QString target;
    if (!RegularFile::ownLink(path, &target))
        return false;
    QFile file;
    int error = 0;
    if (RegularFile::openForReading(target, &file, &error, RegularFile::Links::Refuse) != RegularFile::Status::Ok)
        return error == 0 || error == ENOENT;
    return keepAside(target, file.readAll(), &error);
}

// A copy rather than a rename: if the disk cannot hold the copy, the
// damaged file is still where it was. The copy's name is cut short where the
// folder could not hold it whole. A file that cannot be replaced is found
// damaged again at every save: one copy of each content is enough.
bool BookmarkFile::keepAside(const QString &path, const QByteArray &bytes, int *error)
{
    const QFileInfo info(path);
    const int maxBytes = RegularFile::maxNameBytes(path);
    QString stem = info.fileName();
    const auto nameFor = [&stem](int n) {
        return stem + QLatin1String(".damaged") + (n > 1 ? QLatin1Char('.') + QString::number(n) : QString());
    };
    while (FileName::toBytes(nameFor(2)).size() > maxBytes && !stem.isEmpty())
        stem.chop(1);
    const QDir folder = info.dir();
    // Listed by the folder's own bytes: Qt leaves out names that are no UTF-8.
    const QStringList copies = RegularFile::namesIn(info.path(), stem + QLatin1String(".damaged"));
    for (const QString &copy : copies) {
        QFile file;
        int readError = 0;
        if (RegularFile::openForReading(folder.filePath(copy), &file, &readError, RegularFile::Links::Refuse)
                == RegularFile::Status::Ok
            && file.size() == bytes.size() && file.readAll() == bytes)
            return true;
    }
    const QString temporary = RegularFile::writeNew(info.path(), bytes, 0600, error);
    if (temporary.isEmpty())
        return false;
    for (int n = 1; n < 10000; ++n) {
        if (RegularFile::moveToNewName(temporary, folder.filePath(nameFor(n)), error))
            return true;
        if (*error != EEXIST)
            break;
    }
    RegularFile::remove(temporary);
    return false;
}
