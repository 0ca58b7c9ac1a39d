/*
 * Presents the book's bookmark list as rows, reading it through a pointer it does not own.
 * m_shownRows counts the rows views have been told of. listChanged brings that count up to the
 * list's size after the book signals a change: a reset when the list shrank, otherwise a refresh
 * of the known rows plus an insertion for the appended ones. removeBookmark deletes through the
 * book and announces the removal itself.
 */
#include "bookmarkmodel.h"

#include "book/book.h"

#include <algorithm>

BookmarkModel::BookmarkModel(QList<Bookmark> *bookmarks, QObject *parent)
    : QAbstractListModel(parent)
    , m_bookmarks(bookmarks)
    , m_shownRows(bookmarks ? bookmarks->size() : 0)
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
    // Set only inside removeBookmark, which settles m_shownRows and the views itself, so a change
    // signal sent during the deletion is ignored.
    if (m_removing)
        return;
    const int rows = m_bookmarks ? m_bookmarks->size() : 0;
    // Example: views know 5 rows and the list now has 3, so the model resets and the count becomes
    // 3.
    if (rows < m_shownRows) {
        // Emptied or reloaded: nothing of the old rows can be trusted.
        beginResetModel();
        m_shownRows = rows;
        endResetModel();
        return;
    }
    // Records are only ever appended, and the first (automatic) one replaced
    // in place, so the rows known so far keep their places and selection.
    if (m_shownRows > 0)
        emit dataChanged(index(0), index(m_shownRows - 1), {BookmarkRole});
    // Example: views know 3 rows and the list has 5, so rows 3 to 4 are announced as inserted.
    if (rows > m_shownRows) {
        beginInsertRows(QModelIndex(), m_shownRows, rows - 1);
        m_shownRows = rows;
        endInsertRows();
    }
}

int BookmarkModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_bookmarks)
        return 0;
    // The min keeps views from reaching past the list if it shrank before listChanged ran.
    return std::min(m_shownRows, int(m_bookmarks->size()));
}

QVariant BookmarkModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != BookmarkRole || !m_bookmarks || index.row() >= m_bookmarks->size())
        return QVariant();
    return QVariant::fromValue(m_bookmarks->at(index.row()));
}

bool BookmarkModel::removeBookmark(Book *book, int row)
{
    if (!book || !m_bookmarks || row < 0 || row >= m_bookmarks->size())
        return false;
    beginRemoveRows(QModelIndex(), row, row);
    m_removing = true;
    const bool removed = book->deleteBookmark(row);
    m_removing = false;
    // Taken from the list as it stands after the deletion, before views are told the removal
    // ended.
    m_shownRows = m_bookmarks->size();
    endRemoveRows();
    return removed;
}
