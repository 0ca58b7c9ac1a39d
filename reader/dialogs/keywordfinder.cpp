#include "keywordfinder.h"

#include <QStringView>
#include <QtAlgorithms>

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64) || (defined(_M_IX86_FP) && _M_IX86_FP >= 2)
#include <emmintrin.h>
#define KEYWORDFINDER_SSE2
#endif

namespace {

constexpr int SeriesStride = 4096;

// Characters that a plain-text document turns into paragraph breaks: no match
// can contain one.
bool isParagraphBreak(QChar c)
{
    const ushort u = c.unicode();
    return u == '\n' || u == '\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
}

// Every code unit that folds to the same as the keyword's unit at offset. A
// lone surrogate folds to itself, and the letters beyond the basic plane that
// have a case partner share their high surrogate with it, so a high surrogate
// stands for itself alone.
KeywordFinder::Probe probeAt(const QString &key, int offset)
{
    KeywordFinder::Probe probe;
    probe.offset = offset;
    const ushort folded = key.at(offset).toCaseFolded().unicode();
    for (uint unit = 0; unit <= 0xFFFF; ++unit) {
        if (QChar(ushort(unit)).toCaseFolded().unicode() == folded)
            probe.units.append(ushort(unit));
    }
    return probe;
}

bool fits(const KeywordFinder::Probe &probe, const ushort *text, int at)
{
    const ushort unit = text[at + probe.offset];
    return std::find(probe.units.cbegin(), probe.units.cend(), unit) != probe.units.cend();
}

#ifdef KEYWORDFINDER_SSE2
// No letter has more case variants than this; a probe with more is checked
// one unit at a time.
constexpr int MaxVectorUnits = 8;

struct VectorProbe
{
    explicit VectorProbe(const KeywordFinder::Probe &probe)
        : offset(probe.offset)
        , count(int(probe.units.size()))
    {
        for (int i = 0; i < count && i < MaxVectorUnits; ++i)
            units[i] = _mm_set1_epi16(short(probe.units.at(i)));
    }

    // Two bits for each of the 8 units from at on whose unit fits.
    unsigned mask(const ushort *text, int at) const
    {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i *>(text + at + offset));
        __m128i hit = _mm_cmpeq_epi16(block, units[0]);
        for (int i = 1; i < count; ++i)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi16(block, units[i]));
        return unsigned(_mm_movemask_epi8(hit));
    }

    int offset;
    int count;
    __m128i units[MaxVectorUnits];
};

bool vectorFits(const KeywordFinder::Probe &probe)
{
    return probe.units.size() <= MaxVectorUnits;
}
#endif

// Calls visit(at) for each candidate in [from, lastStart], the place where
// every probe fits, in rising order until visit returns false.
template <typename Visit>
void scanForward(const ushort *text, int from, int lastStart, const KeywordFinder::Probe &first,
                 const KeywordFinder::Probe *last, Visit visit)
{
    int at = from;
#ifdef KEYWORDFINDER_SSE2
    if (vectorFits(first) && (!last || vectorFits(*last))) {
        const VectorProbe a(first);
        const VectorProbe b(last ? *last : first);
        for (; at + 7 <= lastStart; at += 8) {
            unsigned mask = a.mask(text, at) & 0x5555u;
            if (last && mask)
                mask &= b.mask(text, at);
            while (mask) {
                const int bit = int(qCountTrailingZeroBits(mask));
                mask &= mask - 1;
                if (!visit(at + bit / 2))
                    return;
            }
        }
    }
#endif
    for (; at <= lastStart; ++at) {
        if (fits(first, text, at) && (!last || fits(*last, text, at)) && !visit(at))
            return;
    }
}

// The same in falling order, from lastStart down to first.
template <typename Visit>
void scanBackward(const ushort *text, int first, int lastStart, const KeywordFinder::Probe &probe,
                  const KeywordFinder::Probe *last, Visit visit)
{
    int at = lastStart;
#ifdef KEYWORDFINDER_SSE2
    if (vectorFits(probe) && (!last || vectorFits(*last))) {
        const VectorProbe a(probe);
        const VectorProbe b(last ? *last : probe);
        for (; at - 7 >= first; at -= 8) {
            const int base = at - 7;
            unsigned mask = a.mask(text, base) & 0x5555u;
            if (last && mask)
                mask &= b.mask(text, base);
            while (mask) {
                const int bit = 31 - int(qCountLeadingZeroBits(mask));
                mask &= ~(1u << bit);
                if (!visit(base + bit / 2))
                    return;
            }
        }
    }
#endif
    for (; at >= first; --at) {
        if (fits(probe, text, at) && (!last || fits(*last, text, at)) && !visit(at))
            return;
    }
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
    m_hasLastProbe = false;
    m_probesDecide = false;
    if (m_matchable) {
        // A low surrogate folds with the unit before it, so it says nothing
        // on its own.
        const auto standsAlone = [this](int i) { return !m_key.at(i).isLowSurrogate(); };
        int first = 0;
        while (first < m_key.size() && !standsAlone(first))
            ++first;
        int last = m_key.size() - 1;
        while (last > first && !standsAlone(last))
            --last;
        if (first == m_key.size())
            first = 0;
        m_firstProbe = probeAt(m_key, first);
        m_hasLastProbe = last > first;
        if (m_hasLastProbe)
            m_lastProbe = probeAt(m_key, last);
        const bool surrogates = std::any_of(m_key.cbegin(), m_key.cend(), [](QChar c) { return c.isSurrogate(); });
        m_probesDecide = !surrogates && m_key.size() == (m_hasLastProbe ? 2 : 1);
    }
    if (m_matchable && m_hasNoBreakSpace && m_key.contains(QLatin1Char(' ')) && m_haystack.isSharedWith(m_text)) {
        m_haystack = m_text;
        m_haystack.replace(QChar::Nbsp, QLatin1Char(' '));
    }
}

bool KeywordFinder::matchesAt(int at) const
{
    return m_probesDecide || QStringView(m_haystack).mid(at, m_key.size()).compare(m_key, Qt::CaseInsensitive) == 0;
}

int KeywordFinder::findForward(int from, int limit) const
{
    if (!m_matchable || from < 0)
        return -1;
    const int lastStart = std::min(m_haystack.size(), limit + m_key.size() - 1) - m_key.size();
    int found = -1;
    scanForward(reinterpret_cast<const ushort *>(m_haystack.constData()), from, lastStart, m_firstProbe,
                m_hasLastProbe ? &m_lastProbe : nullptr, [&](int at) {
                    if (!matchesAt(at))
                        return true;
                    found = at;
                    return false;
                });
    return found;
}

int KeywordFinder::nextFrom(int pos) const
{
    return findForward(pos, m_haystack.size());
}

int KeywordFinder::lastStartBetween(int first, int last) const
{
    first = std::max(first, 0);
    if (!m_matchable)
        return -1;
    const int lastStart = std::min(last, int(m_haystack.size() - m_key.size()));
    int found = -1;
    scanBackward(reinterpret_cast<const ushort *>(m_haystack.constData()), first, lastStart, m_firstProbe,
                 m_hasLastProbe ? &m_lastProbe : nullptr, [&](int at) {
                     if (!matchesAt(at))
                         return true;
                     found = at;
                     return false;
                 });
    return found;
}

int KeywordFinder::previousBefore(int pos) const
{
    return lastStartBetween(0, pos - 1);
}

int KeywordFinder::countAll()
{
    m_checkpoints.clear();
    if (!m_matchable)
        return 0;
    int count = 0;
    int resumeAt = 0;
    scanForward(reinterpret_cast<const ushort *>(m_haystack.constData()), 0, m_haystack.size() - m_key.size(),
                m_firstProbe, m_hasLastProbe ? &m_lastProbe : nullptr, [&](int at) {
                    if (at < resumeAt || !matchesAt(at))
                        return true;
                    if (count % SeriesStride == 0)
                        m_checkpoints.append(at);
                    ++count;
                    resumeAt = at + m_key.size();
                    return true;
                });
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
