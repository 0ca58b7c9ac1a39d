#include "contentmodel.h"

ContentModel::ContentModel(const QList<Content> *contents, QObject *parent)
    : QAbstractListModel(parent)
    , contents(contents)
{
}

int ContentModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !contents)
        return 0;
    return contents->size();
}

QVariant ContentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !contents || index.row() >= contents->size())
        return QVariant();
    const Content &content = contents->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return content.title;
    case OffsetRole:
        return content.offset;
    default:
        return QVariant();
    }
}
