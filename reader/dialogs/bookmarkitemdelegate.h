#ifndef BOOKMARKITEMDELEGATE_H
#define BOOKMARKITEMDELEGATE_H

#include <QAbstractItemDelegate>

// Paints a bookmark as a 60-pixel card: the chapter title over a summary cut
// to what fits in two lines' worth of space.
class BookmarkItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    static constexpr int CardHeight = 60;

    explicit BookmarkItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif // BOOKMARKITEMDELEGATE_H
