#include "contentitemdelegate.h"

#include "contentmodel.h"

#include "engine/progressline.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

#include <algorithm>

namespace {

// Between the title's end and the per cent, and after the per cent.
constexpr int Margin = 6;
constexpr int ShortTitleLength = 8;

// The width kept free for the per cent at the row's right end.
int percentWidth(const QFontMetrics &metrics, const QString &percent)
{
    if (percent.isEmpty())
        return 0;
    return metrics.horizontalAdvance(percent) + 2 * Margin;
}

} // namespace

ContentItemDelegate::ContentItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ContentItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                const QModelIndex &index) const
{
    QStyleOptionViewItem item(option);
    initStyleOption(&item, index);
    const QString percent = index.data(ContentModel::PercentRole).toString();
    const int reserved = percentWidth(item.fontMetrics, percent);
    const QStyle *style = item.widget ? item.widget->style() : QApplication::style();

    // The style draws the row (selection, focus) across its whole width, the
    // title cut short of the per cent.
    const QRect textArea = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    item.text = item.fontMetrics.elidedText(item.text, Qt::ElideRight, std::max(0, textArea.width() - reserved));
    style->drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    if (percent.isEmpty())
        return;

    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
        : (item.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    // Faded as the per cent at the page's foot is.
    const QColor colour = ProgressLine::colourFor(
        item.palette.color(group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->save();
    painter->setFont(item.font);
    painter->setPen(colour);
    painter->drawText(item.rect.adjusted(0, 0, -Margin, 0), Qt::AlignRight | Qt::AlignVCenter, percent);
    painter->restore();
}

// A list view makes every row as wide as itself; a row that asked for a
// long title's width would widen them all past the view and push the per
// cents out of sight. A long title is cut instead.
QSize ContentItemDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize natural = QStyledItemDelegate::sizeHint(option, index);
    const int shortTitle = option.fontMetrics.horizontalAdvance(QString(ShortTitleLength, QChar(0x4E00)));
    const QString percent = index.data(ContentModel::PercentRole).toString();
    return QSize(std::min(natural.width(), shortTitle) + percentWidth(option.fontMetrics, percent), natural.height());
}
