/*
 * Serves the chapter list through a pointer it does not own. For each row it gives the title for
 * display, the chapter's start offset, and the per cent of the text before that start, worked out
 * from the text length given at construction.
 */
#include "contentmodel.h"

#include "engine/readingprogress.h"

ContentModel::ContentModel(const QList<Content> *contents, int textLength, QObject *parent)
    : QAbstractListModel(parent)
    , m_contents(contents)
    , m_textLength(textLength)
{
}

int ContentModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || !m_contents)
        return 0;
    return m_contents->size();
}

QVariant ContentModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || !m_contents || index.row() >= m_contents->size())
        return QVariant();
    const Content &content = m_contents->at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return content.title;
    case OffsetRole:
        return content.offset;
    case PercentRole:
        // A zero or negative length gives no per cent, so the delegate leaves room for none.
        if (m_textLength <= 0)
            return QVariant();
        return ReadingProgress::percentText(ReadingProgress::permilleAt(content.offset, m_textLength));
    default:
        return QVariant();
    }
}
