#ifndef PROGRESSLINE_H
#define PROGRESSLINE_H

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// The small line at the foot of the page that says where the reader is: the
// chapter's title and the per cent read, in a smaller, fainter version of
// the page's font, at the bottom right corner.
class ProgressLine
{
public:
    ProgressLine(const QFont &pageFont, int lineSpace);

    const QFont &font() const { return m_font; }
    // What the line takes from the foot of the page: its own height and the
    // gap that keeps it off the text.
    int height() const;
    // The line as shown in width pixels: the title gives up its end first,
    // the per cent always stays. An empty title shows the per cent alone.
    QString text(const QString &title, int permille, int width) const;
    // Draws the line into the foot of page.
    void paint(QPainter *painter, const QRect &page, const QString &text, const QColor &textColor) const;

    static QColor colourFor(const QColor &textColor);

private:
    QFont m_font;
    int m_gap;
};

#endif
