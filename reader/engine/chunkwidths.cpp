#include "chunkwidths.h"
#include "characteradvances.h"

#include <QFontMetrics>
#include <QTextLayout>

#include <algorithm>
#include <limits>

namespace {

constexpr int Unknown = -1;
const QChar ZeroWidthJoiner(0x200D);

bool isRightToLeft(uint codePoint)
{
    switch (QChar::direction(codePoint)) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirRLI:
        return true;
    default:
        return false;
    }
}

bool containsRightToLeft(const QString &text)
{
    for (int i = 0; i < text.length(); ++i) {
        uint codePoint = text.at(i).unicode();
        // No character below Hebrew, nor in the CJK and Hangul blocks, is
        // right-to-left; the book's own text is read without a table look-up.
        if (codePoint < 0x0590 || (codePoint >= 0x2E80 && codePoint < 0xD800))
            continue;
        if (QChar::isHighSurrogate(codePoint) && i + 1 < text.length()
            && text.at(i + 1).isLowSurrogate()) {
            codePoint = QChar::surrogateToUcs4(text.at(i), text.at(i + 1));
            ++i;
        }
        if (isRightToLeft(codePoint))
            return true;
    }
    return false;
}

} // namespace

ChunkWidths::ChunkWidths(const QString &chunk, const QFont &font, CharacterAdvances *advances)
    : m_chunk(chunk)
    , m_font(font)
    , m_hasRightToLeft(containsRightToLeft(chunk))
    , m_known(chunk.length() + 1, Unknown)
{
    const int separator = chunk.indexOf(QChar(0x9c));
    m_measurable = separator >= 0 ? separator : chunk.length();
    if (advances) {
        const int filled = advances->fill(m_chunk, m_known);
        if (filled < m_chunk.length())
            m_known[filled + 1] = Unknown;
    }
}

ChunkWidths::ChunkWidths(ChunkWidths &&) noexcept = default;

ChunkWidths::~ChunkWidths() = default;

int ChunkWidths::advance(int count) const
{
    const int length = std::clamp(count, 0, m_measurable);
    if (length == 0)
        return 0;
    int &width = m_known[length];
    if (width == Unknown)
        width = measure(length);
    return width;
}

void ChunkWidths::releaseShaping()
{
    m_layout.reset();
}

void ChunkWidths::shape() const
{
    m_layout = std::make_unique<QTextLayout>(m_chunk, m_font);
    // Without the cache the layout drops its glyphs once laid out, and every
    // position asked for afterwards would shape the chunk again.
    m_layout->setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    m_layout->setTextOption(option);
    m_layout->beginLayout();
    for (QTextLine line = m_layout->createLine(); line.isValid(); line = m_layout->createLine())
        line.setNumColumns(std::numeric_limits<int>::max());
    m_layout->endLayout();
}

// horizontalAdvance counts every glyph of the cluster that holds the last
// counted character. The shaped line gives the position before a character
// (the leading edge of its cursor position) and after the cluster of one
// (the trailing edge); where a count ends inside a cluster, the two differ
// and the width is not known from the line alone. That happens inside
// ligatures, inside shaped syllables of scripts the font does not cover,
// after a zero width joiner (which joins what follows to its cluster) and
// between the code units of one character; those few counts, and text the
// line cannot hold as it is measured, are measured alone.
int ChunkWidths::measure(int length) const
{
    if (m_hasRightToLeft)
        return measureAlone(length);
    if (!m_layout)
        shape();
    if (m_layout->lineCount() != 1)
        return measureAlone(length);
    if (length < m_chunk.length() && !m_layout->isValidCursorPosition(length))
        return measureAlone(length);
    if (m_chunk.at(length - 1) == ZeroWidthJoiner)
        return measureAlone(length);

    const QTextLine line = m_layout->lineAt(0);
    const qreal before = line.cursorToX(length);
    int last = length - 1;
    while (last > 0 && !m_layout->isValidCursorPosition(last))
        --last;
    // A tab's width is its own item's, which the trailing edge leaves out.
    if (m_chunk.at(last) == QLatin1Char('\t'))
        return qRound(before);
    const qreal after = line.cursorToX(&last, QTextLine::Trailing);
    if (before != after)
        return measureAlone(length);
    return qRound(before);
}

int ChunkWidths::measureAlone(int length) const
{
    return QFontMetrics(m_font).horizontalAdvance(m_chunk, length);
}
