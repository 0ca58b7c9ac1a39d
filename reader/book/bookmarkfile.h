#pragma once

#include "bookmark.h"

#include <QList>
#include <QString>

// The bookmark file beside a book: the whole list as a Qt data stream, a
// signed 32-bit record count followed by the records.
class BookmarkFile
{
public:
    enum class LoadResult { Missing, Loaded, Damaged };

    // The book's path with ".txt" (in any letter case) replaced by ".bmk" in
    // its file name, and ".bmk" appended when the result does not end in it.
    static QString pathForBook(const QString &bookPath);

    // Fills *list from the file. A damaged file (short, corrupt, unreadable,
    // fewer records than counted) leaves *list empty.
    static LoadResult load(const QString &path, QList<Bookmark> *list);

    // Replaces the file as a whole, so that an interrupted write leaves the
    // previous file in place; false when nothing could be written.
    static bool save(const QString &path, const QList<Bookmark> &list);

    // Renames the file to path + ".damaged" (or, if that is taken, with a
    // number after it) so that a new file can be written without losing it.
    static bool moveAside(const QString &path);
};
