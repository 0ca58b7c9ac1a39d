#include "bookmarkmodel.h"

#include "book/book.h"

BookmarkModel::BookmarkModel(QList<Bookmark> *bookmarks, QObject *parent)
    : QAbstractListModel(parent)
    , bookmarks(bookmarks)
{
    registerBookmarkMetaType();
}

int BookmarkModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !bookmarks)
        return 0;
    return bookmarks->size();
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
    const bool removed = book->deleteBookmark(row);
    endRemoveRows();
    return removed;
}
