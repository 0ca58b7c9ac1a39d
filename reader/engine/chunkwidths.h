#ifndef CHUNKWIDTHS_H
#define CHUNKWIDTHS_H

#include <QFont>
#include <QString>

#include <memory>

class QStackTextEngine;

// Widths of the leading characters of one chunk of text, each exactly what
// QFontMetrics::horizontalAdvance(chunk, n) gives. That call shapes the whole
// chunk for every count it is asked about; here the chunk is shaped once and
// every count only sums the glyph advances, which is what makes the page
// layout's step-by-step search cheap after a short line.
class ChunkWidths
{
public:
    ChunkWidths(const QString &chunk, const QFont &font);
    ~ChunkWidths();

    int advance(int count) const;

private:
    std::unique_ptr<QStackTextEngine> engine;
    // horizontalAdvance stops at the first U+009C, Qt's separator of
    // alternative string lengths.
    int measurable;
};

#endif
