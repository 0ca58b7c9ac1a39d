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

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // Deletes the record through the book, which rewrites its file, and
    // announces the removal so that no view keeps showing the old row.
    bool removeBookmark(Book *book, int row);

private:
    QList<Bookmark> *bookmarks;
};

#endif // BOOKMARKMODEL_H
