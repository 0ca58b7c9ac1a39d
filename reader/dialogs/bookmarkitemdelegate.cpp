#include "bookmarkitemdelegate.h"

#include "bookmarkmodel.h"
#include "engine/reader.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

namespace {

constexpr int TitleHeight = 20;
constexpr int SummaryHeight = 40;

void drawCard(QPainter *painter, const QPainterPath &path, const char *pen, const char *brush)
{
    painter->setPen(QColor(QLatin1String(pen)));
    painter->setBrush(QBrush(QColor(QLatin1String(brush))));
    painter->drawPath(path);
}

} // namespace

BookmarkItemDelegate::BookmarkItemDelegate(QObject *parent)
    : QAbstractItemDelegate(parent)
{
}

void BookmarkItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                 const QModelIndex &index) const
{
    if (!index.isValid())
        return;
    painter->save();

    const QRect &rect = option.rect;
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    const int width = right - left + 1;

    QPainterPath path;
    path.moveTo(right, top);
    path.lineTo(left, top);
    path.lineTo(left, bottom);
    path.lineTo(right, bottom);
    path.lineTo(right, top);

    if (option.state & QStyle::State_MouseOver)
        drawCard(painter, path, "#0b2ddd", "#ebecff");
    if (option.state & QStyle::State_Selected)
        drawCard(painter, path, "#0e30e0", "#e0e0f6");

    const Bookmark bookmark = index.data(BookmarkModel::BookmarkRole).value<Bookmark>();
    painter->drawText(QRectF(left, top, width, TitleHeight), bookmark.getTitle(), QTextOption());

    QString summary = bookmark.getSummary();
    summary.remove(QLatin1Char('\n'));
    QFont font = painter->font();
    const QRectF summaryRect(left, top + TitleHeight, width, SummaryHeight);
    const int fits = Reader::rectCanDrawTextWords(summaryRect, summary, font, 0);
    painter->drawText(summaryRect, summary.left(fits), QTextOption());

    painter->restore();
}

QSize BookmarkItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    return QSize(option.rect.width(), CardHeight);
}
