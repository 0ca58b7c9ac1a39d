#ifndef CHUNKWIDTHS_H
#define CHUNKWIDTHS_H

#include <QFont>
#include <QString>
#include <QVector>

#include <memory>

class CharacterAdvances;
class QTextLayout;

// Widths of the leading characters of one chunk of text, each exactly what
// QFontMetrics::horizontalAdvance(chunk, n) gives. That call shapes the whole
// chunk for every count it is asked about; here the chunk is shaped once and
// every count is read off the shaped line, which is what makes the page
// layout's step-by-step search cheap after a short line. Widths once known
// are kept, so the shaped text can be let go while the widths stay in use.
class ChunkWidths
{
public:
    // With advances (set to font), the counts they cover are summed from
    // them instead of shaping the chunk.
    ChunkWidths(const QString &chunk, const QFont &font, CharacterAdvances *advances = nullptr);
    ChunkWidths(ChunkWidths &&) noexcept;
    ~ChunkWidths();

    int advance(int count) const;
    void releaseShaping();

private:
    int measure(int length) const;
    int measureAlone(int length) const;
    void shape() const;

    QString m_chunk;
    QFont m_font;
    // horizontalAdvance stops at the first U+009C, Qt's separator of
    // alternative string lengths.
    int m_measurable;
    // Right-to-left text is measured in logical order but placed in visual
    // order, so the shaped line's positions do not give its widths.
    bool m_hasRightToLeft;
    mutable QVector<int> m_known;
    mutable std::unique_ptr<QTextLayout> m_layout;
};

#endif
