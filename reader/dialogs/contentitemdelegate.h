#ifndef CONTENTITEMDELEGATE_H
#define CONTENTITEMDELEGATE_H

#include <QStyledItemDelegate>

// Shows a chapter as its title with the per cent of the book before it
// right-aligned in the same row; a long title gives up its end, never the
// per cent.
class ContentItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ContentItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif
