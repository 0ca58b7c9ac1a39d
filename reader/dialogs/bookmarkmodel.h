#ifndef BOOKMARKMODEL_H
#define BOOKMARKMODEL_H

#include "book/bookmark.h"

#include <QAbstractListModel>
#include <QList>

class Book;

// The book's bookmark list as a list model; it reads the live list and has no
// display role, the item delegate draws everything.
class BookmarkModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int BookmarkRole = Qt::UserRole + 1;

    explicit BookmarkModel(QList<Bookmark> *bookmarks, QObject *parent = nullptr);

    // Keeps the rows in step with the book's list when the book changes it
    // (a bookmark added by a global key while a view is open).
    void follow(Book *book);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Deletes the record through the book, which rewrites its file, and
    // announces the removal so that no view keeps showing the old row.
    bool removeBookmark(Book *book, int row);

private:
    void listChanged();

    QList<Bookmark> *m_bookmarks;
    // The rows views have been told of; the list may already be longer.
    int m_shownRows = 0;
    bool m_removing = false;
};

#endif
