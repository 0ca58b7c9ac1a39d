#ifndef CONTENTMODEL_H
#define CONTENTMODEL_H

#include "book/content.h"

#include <QAbstractListModel>
#include <QList>

// The book's chapter list as a list model: it reads the live list and copies
// nothing. With the length of the text it also tells how far into the book
// each chapter starts.
class ContentModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int OffsetRole = Qt::UserRole + 1;
    // "37.4%", or nothing without a text length.
    static constexpr int PercentRole = Qt::UserRole + 2;

    ContentModel(const QList<Content> *contents, int textLength, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const QList<Content> *m_contents;
    int m_textLength;
};

#endif
