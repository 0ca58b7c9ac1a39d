#include "characteradvances.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <limits>

namespace {

constexpr qint64 Unknown = std::numeric_limits<qint64>::min();
constexpr int Characters = 0x10000;
const QChar LineFeed('\n');
// Longer runs (a URL, a line of code) are left to shaping.
constexpr int LongestRun = 48;
// Enough for the words of a book; past it the runs are measured anew.
constexpr int MostRuns = 20000;

bool isAsciiRunCharacter(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}

bool isAsciiLetter(QChar c)
{
    const ushort u = c.unicode() | 0x20;
    return u >= 'a' && u <= 'z';
}

// Characters of the Han and kana scripts. The context-free rest (punctuation,
// full-width forms, the line feed) belongs to no script: a line shapes it
// with the script before it, or after it at the start, so it is summed only
// where that is Chinese or Japanese.
bool isHanOrKana(QChar c)
{
    const ushort u = c.unicode();
    return (u >= 0x2E80 && u < 0x2FE0) || (u >= 0x3041 && u < 0x30FB) || (u >= 0x3400 && u < 0x4DC0)
        || (u >= 0x4E00 && u < 0xA000) || (u >= 0xF900 && u < 0xFB00);
}

// Shaping sums advances in 64ths of a pixel and rounds the sum half up.
int rounded(qint64 sum)
{
    const qint64 half = sum + 32;
    return int(half >= 0 ? half / 64 : -((-half + 63) / 64));
}

// Shapes text as one line and returns the position before each character
// and after the last, in 64ths of a pixel.
std::vector<qint64> positions(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setNumColumns(std::numeric_limits<int>::max());
    layout.endLayout();
    std::vector<qint64> xs;
    xs.reserve(text.length() + 1);
    for (int i = 0; i <= text.length(); ++i)
        xs.push_back(line.isValid() ? qRound64(line.cursorToX(i) * 64) : 0);
    return xs;
}

} // namespace

bool CharacterAdvances::isContextFree(QChar c)
{
    const ushort u = c.unicode();
    if (u == '\n' || u == ' ' || (u >= '0' && u <= '9'))
        return true;
    if (u < 0x2014)
        return u == 0x00B7;
    if (u < 0x2E80) {
        switch (u) {
        case 0x2014: // —
        case 0x2015:
        case 0x2018: // ‘ ’
        case 0x2019:
        case 0x201C: // “ ”
        case 0x201D:
        case 0x2026: // …
            return true;
        default:
            return false;
        }
    }
    // The combining tone and voicing marks among them join a cluster.
    if (c.isMark())
        return false;
    return (u < 0x2FE0)                   // radicals
        || (u >= 0x3000 && u < 0x3130)    // punctuation, kana, bopomofo
        || (u >= 0x31C0 && u < 0x31F0)    // strokes
        || (u >= 0x3200 && u < 0x4DC0)    // enclosed, compatibility, extension A
        || (u >= 0x4E00 && u < 0xA000)    // unified ideographs
        || (u >= 0xF900 && u < 0xFB00)    // compatibility ideographs
        || (u >= 0xFE30 && u < 0xFE50)    // compatibility forms
        || (u >= 0xFF01 && u < 0xFF61)    // full-width forms
        || (u >= 0xFFE0 && u < 0xFFE7);
}

void CharacterAdvances::useFont(const QFont &font)
{
    if (m_hasFont && m_font == font && m_font.letterSpacing() == font.letterSpacing()
        && m_font.letterSpacingType() == font.letterSpacingType())
        return;
    m_font = font;
    m_hasFont = true;
    m_advances.assign(Characters, Unknown);
    m_runs.clear();
    // A line feed takes no room, but shaped beside others it would end
    // the line; it is measured on its own.
    m_advances[LineFeed.unicode()] = positions(QString(LineFeed), m_font).back();
}

const QFont &CharacterAdvances::font() const
{
    return m_font;
}

const std::vector<qint64> &CharacterAdvances::run(QStringView text)
{
    const QString key = text.toString();
    auto known = m_runs.find(key);
    if (known != m_runs.end())
        return *known;
    if (m_runs.size() >= MostRuns)
        m_runs.clear();
    // The run's own line, measured count by count as horizontalAdvance
    // counts (whole clusters), but without rounding.
    const QFontMetricsF metrics(m_font);
    std::vector<qint64> widths(key.length() + 1, 0);
    for (int n = 1; n <= key.length(); ++n)
        widths[n] = qRound64(metrics.horizontalAdvance(key, n) * 64);
    return *m_runs.insert(key, std::move(widths));
}

int CharacterAdvances::fill(const QString &text, QVector<int> &widths)
{
    learn(text, text.length());
    // Whether the script of the line so far is Chinese: at the start, that
    // of the first character that has one.
    int first = 0;
    while (first < text.length() && isContextFree(text.at(first)) && !isHanOrKana(text.at(first)))
        ++first;
    bool chinese = first < text.length() && isHanOrKana(text.at(first));
    qint64 sum = 0;
    int n = 0;
    while (n < text.length()) {
        const QChar c = text.at(n);
        if (isContextFree(c)) {
            if (isHanOrKana(c))
                chinese = true;
            else if (!chinese)
                break;
            sum += m_advances[c.unicode()];
            ++n;
            widths[n] = rounded(sum);
            continue;
        }
        // A word shaped apart: it begins with a letter and runs on, with the
        // punctuation that a line shapes along with it, to Chinese (or the
        // end of the chunk).
        if (!isAsciiLetter(c))
            break;
        int end = n;
        while (end < text.length() && end - n < LongestRun
               && (isAsciiRunCharacter(text.at(end))
                   || (isContextFree(text.at(end)) && !isHanOrKana(text.at(end)))))
            ++end;
        if (end < text.length() && !isHanOrKana(text.at(end)))
            break;
        const std::vector<qint64> &positions = run(QStringView(text).mid(n, end - n));
        for (int k = 1; k <= end - n; ++k)
            widths[n + k] = rounded(sum + positions[k]);
        sum += positions.back();
        n = end;
    }
    // The last count before what is left to shaping is left to it too: a
    // mark after it would join its cluster.
    return n == text.length() ? n : std::max(0, n - 1);
}

void CharacterAdvances::learn(const QString &text, int length)
{
    QString unknown;
    for (int i = 0; i < length; ++i) {
        const QChar c = text.at(i);
        if (!isContextFree(c)) {
            if (isAsciiRunCharacter(c))
                continue;
            break;
        }
        qint64 &advance = m_advances[c.unicode()];
        if (advance == Unknown && c != LineFeed) {
            // Marked so that a character repeated in text is taken once.
            advance = Unknown + 1;
            unknown += c;
        }
    }
    if (unknown.isEmpty())
        return;
    // After a Chinese character, so that punctuation is shaped as it is in
    // Chinese text.
    const std::vector<qint64> xs = positions(QChar(0x4E00) + unknown, m_font);
    for (int i = 0; i < unknown.length(); ++i)
        m_advances[unknown.at(i).unicode()] = xs[i + 2] - xs[i + 1];
}
