#include "keywordfinder.h"

#include <QHash>
#include <QStringView>
#include <QtAlgorithms>

#include <algorithm>
#include <array>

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
    // The units that fold to another, by what they fold to.
    static const QHash<ushort, QVector<ushort>> foldedFrom = [] {
        QHash<ushort, QVector<ushort>> table;
        for (uint unit = 0; unit <= 0xFFFF; ++unit) {
            const ushort folded = QChar(ushort(unit)).toCaseFolded().unicode();
            if (folded != unit)
                table[folded].append(ushort(unit));
        }
        return table;
    }();
    KeywordFinder::Probe probe;
    probe.offset = offset;
    const ushort folded = key.at(offset).toCaseFolded().unicode();
    if (QChar(folded).toCaseFolded().unicode() == folded)
        probe.units.append(folded);
    probe.units += foldedFrom.value(folded);
    std::sort(probe.units.begin(), probe.units.end());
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

    // One bit for each of the 16 units from at on whose unit fits.
    unsigned mask16(const ushort *text, int at) const
    {
        const __m128i *p = reinterpret_cast<const __m128i *>(text + at + offset);
        const __m128i low = _mm_loadu_si128(p);
        const __m128i high = _mm_loadu_si128(p + 1);
        __m128i lowHit = _mm_cmpeq_epi16(low, units[0]);
        __m128i highHit = _mm_cmpeq_epi16(high, units[0]);
        for (int i = 1; i < count; ++i) {
            lowHit = _mm_or_si128(lowHit, _mm_cmpeq_epi16(low, units[i]));
            highHit = _mm_or_si128(highHit, _mm_cmpeq_epi16(high, units[i]));
        }
        return unsigned(_mm_movemask_epi8(_mm_packs_epi16(lowHit, highHit)));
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

int bitsIn(unsigned mask)
{
    static const auto counts = [] {
        std::array<quint8, 256> table{};
        for (int i = 1; i < 256; ++i)
            table[i] = quint8((i & 1) + table[i / 2]);
        return table;
    }();
    return counts[mask & 0xFFu] + counts[(mask >> 8) & 0xFFu];
}

enum class Direction { Forward, Backward };

// Calls visit(base, mask) for the candidates in [first, lastStart], the
// places where every probe fits: bit i of mask stands for base + i. Blocks
// come in rising order (forward) or falling order (backward), until visit
// returns false.
template <Direction direction, typename Visit>
void scanMasks(const ushort *text, int first, int lastStart, const KeywordFinder::Probe &probe,
               const KeywordFinder::Probe *last, const KeywordFinder::Probe *middle, Visit visit)
{
    constexpr bool forward = direction == Direction::Forward;
    constexpr int step = forward ? 1 : -1;
    // The next place not looked at yet, at the near end of what is left.
    int at = forward ? first : lastStart;
#ifdef KEYWORDFINDER_SSE2
    if (vectorFits(probe) && (!last || vectorFits(*last)) && (!middle || vectorFits(*middle))) {
        const VectorProbe a(probe);
        const VectorProbe b(last ? *last : probe);
        const VectorProbe c(middle ? *middle : probe);
        for (; forward ? at + 15 <= lastStart : at - 15 >= first; at += 16 * step) {
            const int base = forward ? at : at - 15;
            unsigned mask = a.mask16(text, base);
            if (last && mask)
                mask &= b.mask16(text, base);
            if (middle && mask)
                mask &= c.mask16(text, base);
            if (mask && !visit(base, mask))
                return;
        }
    }
#endif
    for (; forward ? at <= lastStart : at >= first; at += step) {
        if (fits(probe, text, at) && (!last || fits(*last, text, at)) && (!middle || fits(*middle, text, at))
            && !visit(at, 1u))
            return;
    }
}

// Calls visit(at) for each candidate in the same order, until it returns false.
template <Direction direction, typename Visit>
void scan(const ushort *text, int first, int lastStart, const KeywordFinder::Probe &probe,
          const KeywordFinder::Probe *last, const KeywordFinder::Probe *middle, Visit visit)
{
    scanMasks<direction>(text, first, lastStart, probe, last, middle, [&](int base, unsigned mask) {
        while (mask) {
            const int bit = direction == Direction::Forward ? int(qCountTrailingZeroBits(mask))
                                                            : 31 - int(qCountLeadingZeroBits(mask));
            mask &= ~(1u << bit);
            if (!visit(base + bit))
                return false;
        }
        return true;
    });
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
    m_hasMiddleProbe = false;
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
        // Without surrogates a unit matches alone, so the units between the
        // first and the last are checked one by one the same way.
        m_innerProbes.clear();
        m_unitsDecide = !surrogates;
        // A third unit between them takes most of the remaining candidates
        // away in Latin text, where first and last letters are common.
        m_hasMiddleProbe = !surrogates && m_key.size() >= 3;
        if (m_hasMiddleProbe)
            m_middleProbe = probeAt(m_key, m_key.size() / 2);
        m_probesDecide = !surrogates && m_key.size() <= 3;
        for (int i = 1; m_unitsDecide && i + 1 < m_key.size(); ++i)
            m_innerProbes.append(probeAt(m_key, i));
        // A keyword that no case-blind border (a start that is also an end)
        // lets overlap itself: its candidates never overlap either.
        m_overlapFree = true;
        for (int k = 1; k < m_key.size() && m_overlapFree; ++k)
            m_overlapFree = QStringView(m_key).left(k).compare(QStringView(m_key).right(k), Qt::CaseInsensitive) != 0;
    }
    if (m_matchable && m_hasNoBreakSpace && m_key.contains(QLatin1Char(' ')) && m_haystack.isSharedWith(m_text)) {
        m_haystack = m_text;
        m_haystack.replace(QChar::Nbsp, QLatin1Char(' '));
    }
}

bool KeywordFinder::matchesAt(int at) const
{
    if (m_probesDecide)
        return true;
    if (m_unitsDecide) {
        const ushort *text = reinterpret_cast<const ushort *>(m_haystack.constData()) + at;
        return std::all_of(m_innerProbes.cbegin(), m_innerProbes.cend(),
                           [text](const Probe &probe) { return fits(probe, text, 0); });
    }
    return QStringView(m_haystack).mid(at, m_key.size()).compare(m_key, Qt::CaseInsensitive) == 0;
}

int KeywordFinder::findForward(int from, int limit) const
{
    if (!m_matchable || from < 0)
        return -1;
    const int lastStart = std::min(m_haystack.size(), limit + m_key.size() - 1) - m_key.size();
    int found = -1;
    scan<Direction::Forward>(reinterpret_cast<const ushort *>(m_haystack.constData()), from, lastStart, m_firstProbe,
                             m_hasLastProbe ? &m_lastProbe : nullptr, m_hasMiddleProbe ? &m_middleProbe : nullptr,
                             [&](int at) {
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
    scan<Direction::Backward>(reinterpret_cast<const ushort *>(m_haystack.constData()), first, lastStart,
                              m_firstProbe, m_hasLastProbe ? &m_lastProbe : nullptr,
                              m_hasMiddleProbe ? &m_middleProbe : nullptr, [&](int at) {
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
    const ushort *text = reinterpret_cast<const ushort *>(m_haystack.constData());
    // Every candidate is an occurrence; they are counted a block at a time.
    // A keyword of two letters that overlaps itself ("ee") takes from each
    // run of candidates the first and every second after it, as stepping
    // from one occurrence to the end of it does.
    if (m_probesDecide && (m_overlapFree || m_key.size() == 2)) {
        int resumeAt = 0;
        scanMasks<Direction::Forward>(text, 0, m_haystack.size() - m_key.size(), m_firstProbe,
                                      m_hasLastProbe ? &m_lastProbe : nullptr, m_hasMiddleProbe ? &m_middleProbe : nullptr,
                                      [&](int base, unsigned mask) {
                                          unsigned members = mask;
                                          if (!m_overlapFree) {
                                              if (resumeAt > base)
                                                  members &= ~1u;
                                              const unsigned starts = members & ~(members << 1);
                                              const unsigned evenRuns = members & ~(members + (starts & 0x5555u));
                                              members = (evenRuns & 0x5555u) | (members & ~evenRuns & 0xAAAAu);
                                              if (members)
                                                  resumeAt = base + 31 - int(qCountLeadingZeroBits(members)) + 2;
                                          }
                                          const int found = bitsIn(members);
                                          const int checkpoint = (SeriesStride - count % SeriesStride) % SeriesStride;
                                          if (checkpoint < found) {
                                              for (int i = 0; i < checkpoint; ++i)
                                                  members &= members - 1;
                                              m_checkpoints.append(base + int(qCountTrailingZeroBits(members)));
                                          }
                                          count += found;
                                          return true;
                                      });
        return count;
    }
    int resumeAt = 0;
    scan<Direction::Forward>(reinterpret_cast<const ushort *>(m_haystack.constData()), 0,
                             m_haystack.size() - m_key.size(), m_firstProbe, m_hasLastProbe ? &m_lastProbe : nullptr,
                             m_hasMiddleProbe ? &m_middleProbe : nullptr, [&](int at) {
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
