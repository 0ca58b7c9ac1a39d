#ifndef BOOKMARKFILES_H
#define BOOKMARKFILES_H

#include "book/bookmark.h"
#include "book/bookmarkwriter.h"

#include <QDataStream>
#include <QFile>
#include <QList>
#include <QString>

// What a bookmark file holds once every pending save has landed. Decoded
// here rather than by the program's own loader, so that a test sees the
// stored layout (a count, then the records) and not the loader's reading.
inline QList<Bookmark> bookmarksIn(const QString &path)
{
    BookmarkWriter::instance().flush();
    QList<Bookmark> list;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return list;
    QDataStream in(&file);
    qint32 count = 0;
    in >> count;
    for (qint32 i = 0; i < count && in.status() == QDataStream::Ok; ++i) {
        Bookmark bookmark;
        in >> bookmark;
        if (in.status() == QDataStream::Ok)
            list.append(bookmark);
    }
    return list;
}

inline QList<int> offsetsOf(const QList<Bookmark> &list)
{
    QList<int> offsets;
    for (const Bookmark &bookmark : list)
        offsets << bookmark.getOffset();
    return offsets;
}

inline QList<int> offsetsIn(const QString &path)
{
    return offsetsOf(bookmarksIn(path));
}

#endif
