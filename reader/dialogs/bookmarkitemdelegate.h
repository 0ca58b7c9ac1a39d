#ifndef BOOKMARKITEMDELEGATE_H
#define BOOKMARKITEMDELEGATE_H

#include <QAbstractItemDelegate>
#include <QString>

class QFontMetrics;

// Paints a bookmark as a card: the chapter title over a summary cut to what
// fits in two lines' worth of space. At the usual font a card is 60 pixels
// high; a larger font (a high-DPI screen) makes it taller.
class BookmarkItemDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    static int cardHeight(const QFontMetrics &metrics);
    // The title as drawn on a card of that width: cut at its end, but never
    // losing the automatic record's mark.
    static QString fittedTitle(const QString &title, const QFontMetrics &metrics, int width);

    explicit BookmarkItemDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};

#endif
