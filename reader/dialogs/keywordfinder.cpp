#include "keywordfinder.h"

#include <QStringView>

#include <algorithm>

namespace {

constexpr int SeriesStride = 4096;

// Characters that a plain-text document turns into paragraph breaks: no match
// can contain one.
bool isParagraphBreak(QChar c)
{
    const ushort u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

} // namespace

KeywordFinder::KeywordFinder(const QString &text)
    : m_text(text)
    , m_haystack(text)
    , m_hasNoBreakSpace(text.contains(QChar::Nbsp))
{
}

void KeywordFinder::setKeyword(const QString &keyword)
{
    m_key = keyword;
    m_checkpoints.clear();
    // A document search sees no-break spaces as plain spaces; a keyword with a
    // no-break space of its own therefore never matches.
    m_matchable = !m_key.isEmpty() && !m_key.contains(QChar::Nbsp)
                && std::none_of(m_key.cbegin(), m_key.cend(), isParagraphBreak);
    m_firstUnits.clear();
    if (m_matchable) {
        const ushort folded = m_key.at(0).toCaseFolded().unicode();
        for (uint unit = 0; unit <= 0xFFFF; ++unit) {
            if (QChar(ushort(unit)).toCaseFolded().unicode() == folded)
                m_firstUnits.append(QChar(ushort(unit)));
        }
    }
    m_unitCursors.fill(UnitCursor(), m_firstUnits.size());
    m_secondUnitCheck = m_matchable && m_key.size() >= 2 && !m_key.at(0).isSurrogate() && !m_key.at(1).isSurrogate();
    m_secondFolded = m_secondUnitCheck ? m_key.at(1).toCaseFolded() : QChar();
    if (m_matchable && m_hasNoBreakSpace && m_key.contains(QLatin1Char(' ')) && m_haystack.isSharedWith(m_text)) {
        m_haystack = m_text;
        m_haystack.replace(QChar::Nbsp, QLatin1Char(' '));
    }
}

// First occurrence of the index-th first unit in [at, bound), or -1.
int KeywordFinder::nextUnit(int index, int at, int bound) const
{
    UnitCursor &cursor = m_unitCursors[index];
    const bool passed = cursor.found >= 0 ? cursor.found < at : cursor.scannedTo < at;
    if (at < cursor.from || passed)
        cursor = UnitCursor{at, at, -1};
    if (cursor.found >= 0)
        return cursor.found < bound ? cursor.found : -1;
    if (cursor.scannedTo < bound) {
        const qsizetype found = QStringView(m_haystack).left(bound).indexOf(m_firstUnits.at(index), cursor.scannedTo);
        cursor.scannedTo = bound;
        cursor.found = int(found);
    }
    return cursor.found;
}

int KeywordFinder::findForward(int from, int limit) const
{
    if (!m_matchable || from < 0)
        return -1;
    const int lastStart = std::min(m_haystack.size(), limit + m_key.size() - 1) - m_key.size();
    const QStringView text(m_haystack);
    for (int at = from; at <= lastStart; ++at) {
        // The earliest unit that could begin a match; each later unit is only
        // looked for before the best one found so far.
        int candidate = -1;
        for (int unit = 0; unit < m_firstUnits.size(); ++unit) {
            const int bound = candidate < 0 ? lastStart + 1 : candidate;
            const int found = nextUnit(unit, at, bound);
            if (found >= 0)
                candidate = found;
        }
        if (candidate < 0)
            return -1;
        if (m_secondUnitCheck) {
            const QChar next = text.at(candidate + 1);
            if (!next.isSurrogate() && next.toCaseFolded() != m_secondFolded) {
                at = candidate;
                continue;
            }
        }
        if (text.mid(candidate, m_key.size()).compare(m_key, Qt::CaseInsensitive) == 0)
            return candidate;
        at = candidate;
    }
    return -1;
}

int KeywordFinder::nextFrom(int pos) const
{
    return findForward(pos, m_haystack.size());
}

int KeywordFinder::lastStartBetween(int first, int last) const
{
    first = std::max(first, 0);
    if (!m_matchable || last < first)
        return -1;
    const int end = std::min(m_haystack.size(), last + m_key.size());
    if (end <= first)
        return -1;
    const QStringView view = QStringView(m_haystack).mid(first, end - first);
    const qsizetype found = view.lastIndexOf(m_key, -1, Qt::CaseInsensitive);
    return found < 0 ? -1 : first + int(found);
}

int KeywordFinder::previousBefore(int pos) const
{
    return lastStartBetween(0, pos - 1);
}

int KeywordFinder::countAll()
{
    m_checkpoints.clear();
    int count = 0;
    for (int at = nextFrom(0); at >= 0; at = nextFrom(at + m_key.size())) {
        if (count % SeriesStride == 0)
            m_checkpoints.append(at);
        ++count;
    }
    return count;
}

// A point from which stepping forward yields exactly the members of the
// series at or after it: a known member, or a point that no occurrence
// straddles (so no member before it can reach past it).
int KeywordFinder::seriesSyncPoint(int pos) const
{
    // Nothing of the series lies before its first member.
    if (pos <= m_checkpoints.first())
        return m_checkpoints.first();
    const int known = *(std::upper_bound(m_checkpoints.cbegin(), m_checkpoints.cend(), pos) - 1);
    while (pos > known) {
        const int straddling = lastStartBetween(pos - m_key.size() + 1, pos - 1);
        if (straddling < 0)
            return pos;
        pos = straddling;
    }
    return known;
}

QVector<int> KeywordFinder::seriesWithin(int from, int to) const
{
    QVector<int> found;
    if (!m_matchable || m_checkpoints.isEmpty() || to <= from)
        return found;
    const int reach = std::max(0, from - int(m_key.size()) + 1);
    for (int at = findForward(seriesSyncPoint(reach), to); at >= 0;
         at = findForward(at + m_key.size(), to)) {
        if (at >= reach)
            found.append(at);
    }
    return found;
}
