#include "progressline.h"
#include "readingprogress.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Small enough to stay out of the way, large enough to be read at a glance.
constexpr qreal FontScale = 0.75;
constexpr int MinGap = 2;
constexpr qreal Opacity = 0.6;

QFont smallerFont(const QFont &pageFont)
{
    QFont font(pageFont);
    // A font set in pixels reports no point size, and the other way round.
    if (pageFont.pixelSize() > 0)
        font.setPixelSize(std::max(1, int(std::lround(pageFont.pixelSize() * FontScale))));
    else if (pageFont.pointSizeF() > 0)
        font.setPointSizeF(std::max(1.0, pageFont.pointSizeF() * FontScale));
    return font;
}

QString joined(const QString &title, const QString &percent)
{
    return QCoreApplication::translate("ProgressLine", "%1 · %2").arg(title, percent);
}

} // namespace

ProgressLine::ProgressLine(const QFont &pageFont, int lineSpace)
    : m_font(smallerFont(pageFont))
    , m_gap(std::max(MinGap, lineSpace))
{
}

int ProgressLine::height() const
{
    return QFontMetrics(m_font).height() + m_gap;
}

QString ProgressLine::text(const QString &title, int permille, int width) const
{
    const QString percent = ReadingProgress::percentText(permille);
    const QString chapter = title.simplified();
    if (chapter.isEmpty())
        return percent;
    const QString whole = joined(chapter, percent);
    const QFontMetrics metrics(m_font);
    if (metrics.horizontalAdvance(whole) <= width)
        return whole;
    // The room the title keeps beside the per cent, measured on the whole
    // line with the title taken out, so that the separator counts too.
    const int room = width - metrics.horizontalAdvance(joined(QString(), percent));
    const QString elided = metrics.elidedText(chapter, Qt::ElideRight, room);
    if (room <= 0 || elided.isEmpty())
        return percent;
    return joined(elided, percent);
}

QColor ProgressLine::colourFor(const QColor &textColor)
{
    QColor colour(textColor);
    colour.setAlphaF(textColor.alphaF() * Opacity);
    return colour;
}

void ProgressLine::paint(QPainter *painter, const QRect &page, const QString &text, const QColor &textColor) const
{
    const int lineHeight = QFontMetrics(m_font).height();
    const QRect foot(page.left(), page.bottom() + 1 - lineHeight, page.width(), lineHeight);
    painter->save();
    painter->setClipRect(foot, Qt::IntersectClip);
    painter->setFont(m_font);
    painter->setPen(colourFor(textColor));
    painter->drawText(foot, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, text);
    painter->restore();
}
