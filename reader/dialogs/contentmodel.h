#ifndef CONTENTMODEL_H
#define CONTENTMODEL_H

#include "book/content.h"

#include <QAbstractListModel>
#include <QList>

// The book's chapter list as a list model: it reads the live list and copies
// nothing.
class ContentModel : public QAbstractListModel
{
    Q_OBJECT

public:
    static constexpr int OffsetRole = Qt::UserRole + 1;

    explicit ContentModel(const QList<Content> *contents, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    const QList<Content> *m_contents;
};

#endif
