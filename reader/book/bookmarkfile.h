#ifndef BOOKMARKFILE_H
#define BOOKMARKFILE_H

#include "bookmark.h"

#include <QList>
#include <QString>

// The bookmark file beside a book: the whole list as a Qt data stream, a
// signed 32-bit record count followed by the records.
class BookmarkFile
{
public:
    // Link: a symbolic link that is not followed (see RegularFile::ownLink).
    enum class LoadResult { Missing, Loaded, Damaged, Unreadable, NotRegular, Link };

    // Why a bookmark file could not be read or written. Link: a symbolic
    // link that is not written through; BookGone: the book itself is no
    // longer there, and no file is made beside it.
    enum class Problem { None, DiskFull, ReadOnly, NoPermission, NameTooLong, NoFolder, NotRegular,
                         Unreadable, Locked, Other, Link, BookGone };

    struct Outcome
    {
        Problem problem = Problem::None;
        int error = 0; // the system's error number behind Other
        bool ok() const { return problem == Problem::None; }
    };

    // One change to the list as it stands in the file when the change is
    // made, so that a change of another reader of the same book meanwhile
    // is kept.
    struct Change
    {
        enum class Kind {
            SetPosition, // record 0 becomes the record (appended to an empty list)
            Append,
            Remove,      // the first record equal to it, at index if that one is
            Rewrite,     // nothing but a rewrite of the file as it stands
        };
        Kind kind = Kind::Rewrite;
        Bookmark bookmark;
        int index = -1;
        // The book the file belongs to, if known: once the book is gone,
        // nothing is written for it.
        QString book;
    };

    // The book's path with ".txt" (in any letter case) replaced by ".bmk" in
    // its file name, and ".bmk" appended when the result does not end in it.
    static QString pathForBook(const QString &bookPath);

    // Fills *list from the file. A damaged file (short, corrupt, fewer
    // records than counted) keeps the records read before the damage. A
    // file that is not a regular file or cannot be read is left alone, and
    // so is a link that is not this user's own (RegularFile::ownLink).
    // Changes still waiting in the writer are not seen: Book asks the writer.
    static LoadResult load(const QString &path, QList<Bookmark> *list);

    // Replaces the file as a whole, so that an interrupted or failed write
    // leaves the previous file in place.
    static Outcome save(const QString &path, const QList<Bookmark> &list);

    // Under a lock shared with every other reader of the book, waited for
    // at most lockWaitMs: reads the file, applies the changes in order and
    // writes the result, which is left in *result. A damaged file is kept
    // aside first.
    static Outcome update(const QString &path, const QList<Change> &changes, QList<Bookmark> *result,
                          int lockWaitMs);

    // Keeps a copy as path + ".damaged" (or, if that is taken, with a number
    // after it) so that a new file can be written without losing it; a copy
    // of the same content that is there already is enough.
    static bool moveAside(const QString &path);

    static Problem problemOf(int error);

    // Makes the change to a list read from the file.
    static void applyChange(const Change &change, QList<Bookmark> *list);

private:
    static LoadResult read(const QString &path, QList<Bookmark> *list, int *error, QByteArray *bytes = nullptr);
    static bool keepAside(const QString &path, const QByteArray &bytes, int *error);
    static Outcome writeWhole(const QString &target, const QByteArray &bytes);
    static QString lockPath(const QString &path);
};

#endif
