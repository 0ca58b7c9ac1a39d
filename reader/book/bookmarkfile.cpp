#include "bookmarkfile.h"
#include "bookmarkwriter.h"

#include <QDataStream>
#include <QFile>
#include <QSaveFile>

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
    BookmarkWriter::instance().flush();
    QFile file(path);
    if (!file.exists())
        return LoadResult::Missing;
    if (!file.open(QIODevice::ReadOnly))
        return LoadResult::Damaged;
    QDataStream in(&file);
    qint32 count = 0;
    in >> count;
    if (in.status() != QDataStream::Ok)
        return LoadResult::Damaged;
    // Compared unsigned: a negative count reads until the data runs out.
    for (quint32 i = 0; i < quint32(count); ++i) {
        Bookmark bookmark;
        in >> bookmark;
        if (in.status() != QDataStream::Ok) {
            list->clear();
            return LoadResult::Damaged;
        }
        list->append(bookmark);
    }
    return LoadResult::Loaded;
}

bool BookmarkFile::save(const QString &path, const QList<Bookmark> &list)
{
    QSaveFile file(path);
    // A folder that admits no new file still lets the old one be rewritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QDataStream out(&file);
    out << qint32(list.size());
    for (const Bookmark &bookmark : list)
        out << bookmark;
    return out.status() == QDataStream::Ok && file.commit();
}

bool BookmarkFile::moveAside(const QString &path)
{
    BookmarkWriter::instance().flush();
    if (!QFile::exists(path))
        return true;
    const QString base = path + QLatin1String(".damaged");
    QString target = base;
    for (int n = 2; QFile::exists(target); ++n)
        target = base + QLatin1Char('.') + QString::number(n);
    return QFile::rename(path, target);
}
