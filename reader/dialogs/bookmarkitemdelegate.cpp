/*
 * Paints each bookmark as a card, with a hover or selection highlight, a one-line title fitted to
 * the width and as much of the summary as fits below it. sizeHint and cardHeight build the same
 * height from the same font metrics, so the rows laid out match what paint draws.
 */
#include "bookmarkitemdelegate.h"

#include "bookmarkmodel.h"
#include "engine/reader.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QTextOption>

#include <algorithm>

namespace {

// The card's rows at the usual font (60 pixels in all); a larger font, as
// at 192 DPI, makes them as tall as a title line and two summary lines.
constexpr int MinTitleHeight = 20;
constexpr int MinSummaryHeight = 40;

// At the usual font metrics.height() is below 20, so the title row is 20 pixels; a larger font
// sets the height instead.
int titleHeight(const QFontMetrics &metrics)
{
    return std::max(MinTitleHeight, metrics.height());
}

// One full line plus one more line height; at a small font, say 15 + 14 = 29, the 40-pixel minimum
// wins.
int summaryHeight(const QFontMetrics &metrics)
{
    return std::max(MinSummaryHeight, metrics.lineSpacing() + metrics.height());
}

} // namespace

// The automatic record's mark is what tells it from the bookmarks: a long
// chapter title gives up its own end instead.
QString BookmarkItemDelegate::fittedTitle(const QString &title, const QFontMetrics &metrics, int width)
{
    static const QString autoMark = QStringLiteral(u"（自动保存）");
    // With a width of 200 and a mark 60 pixels wide, the chapter part is elided into 140 pixels
    // and the mark is appended whole.
    if (metrics.horizontalAdvance(title) <= width)
        return title;
    if (!title.endsWith(autoMark))
        return metrics.elidedText(title, Qt::ElideRight, width);
    const QString chapter = title.chopped(autoMark.size());
    const int room = std::max(0, width - metrics.horizontalAdvance(autoMark));
    return metrics.elidedText(chapter, Qt::ElideRight, room) + autoMark;
}

namespace {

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
    // Saved and restored so the pen and brush set for the card do not reach the items painted
    // after this one.
    painter->save();

    const QRect &rect = option.rect;
    const int left = rect.left();
    const int top = rect.top();
    const int right = rect.right();
    const int bottom = rect.bottom();
    const int width = right - left + 1;

    // Traces the item's edges, using the inclusive right and bottom coordinates, for the highlight
    // outline and fill.
    QPainterPath path;
    path.moveTo(right, top);
    path.lineTo(left, top);
    path.lineTo(left, bottom);
    path.lineTo(right, bottom);
    path.lineTo(right, top);

    if (option.state & QStyle::State_MouseOver)
        drawCard(painter, path, "#0b2ddd", "#ebecff");
    // Drawn after the hover card, so a hovered and selected row shows the selection colours.
    if (option.state & QStyle::State_Selected)
        drawCard(painter, path, "#0e30e0", "#e0e0f6");

    const Bookmark bookmark = index.data(BookmarkModel::BookmarkRole).value<Bookmark>();
    const QFontMetrics metrics(painter->font());
    const int title = titleHeight(metrics);
    QTextOption noWrap;
    noWrap.setWrapMode(QTextOption::NoWrap);
    painter->drawText(QRectF(left, top, width, title), fittedTitle(bookmark.getTitle(), metrics, width), noWrap);

    QString summary = bookmark.getSummary();
    // Newlines are removed so that the summary flows as one paragraph in the box.
    summary.remove(QLatin1Char('\n'));
    QFont font = painter->font();
    const QRectF summaryRect(left, top + title, width, summaryHeight(metrics));
    // The number returned is used as a count of leading characters, and only those are drawn, so
    // the summary stops where the box is full.
    const int fits = Reader::rectCanDrawTextWords(summaryRect, summary, font, 0);
    painter->drawText(summaryRect, summary.left(fits), QTextOption());

    painter->restore();
}

QSize BookmarkItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // Takes the width the view offers and the height from the view's font metrics.
    return QSize(option.rect.width(), cardHeight(option.fontMetrics));
}

int BookmarkItemDelegate::cardHeight(const QFontMetrics &metrics)
{
    return titleHeight(metrics) + summaryHeight(metrics);
}
