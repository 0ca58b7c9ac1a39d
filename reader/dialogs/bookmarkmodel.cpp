#include "bookmarkmodel.h"

#include "book/book.h"

#include <algorithm>

BookmarkModel::BookmarkModel(QList<Bookmark> *bookmarks, QObject *parent)
    : QAbstractListModel(parent)
    , bookmarks(bookmarks)
    , shownRows(bookmarks ? bookmarks->size() : 0)
{
    registerBookmarkMetaType();
}

void BookmarkModel::follow(Book *book)
{
    if (book)
        connect(book, &Book::bookmarksChanged, this, &BookmarkModel::listChanged);
}

void BookmarkModel::listChanged()
{
    if (removing)
        return;
    const int rows = bookmarks ? bookmarks->size() : 0;
    if (rows < shownRows) {
        // Emptied or reloaded: nothing of the old rows can be trusted.
        beginResetModel();
        shownRows = rows;
        endResetModel();
        return;
    }
    // Records are only ever appended, and the first (automatic) one replaced
    // in place, so the rows known so far keep their places and selection.
    if (shownRows > 0)
        emit dataChanged(index(0), index(shownRows - 1), {BookmarkRole});
    if (rows > shownRows) {
        beginInsertRows(QModelIndex(), shownRows, rows - 1);
        shownRows = rows;
        endInsertRows();
    }
}

int BookmarkModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !bookmarks)
        return 0;
    return std::min(shownRows, int(bookmarks->size()));
}

QVariant BookmarkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != BookmarkRole || !bookmarks || index.row() >= bookmarks->size())
        return QVariant();
    return QVariant::fromValue(bookmarks->at(index.row()));
}

bool BookmarkModel::removeBookmark(Book *book, int row)
{
    if (!book || !bookmarks || row < 0 || row >= bookmarks->size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    removing = true;
    const bool removed = book->deleteBookmark(row);
    removing = false;
    shownRows = bookmarks->size();
    endRemoveRows();
    return removed;
}
