#include "utf16decoder.h"

#include "textroom.h"

#include <QIODevice>
#include <QtAlgorithms>
#include <QtEndian>

#include <algorithm>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Four units at a time: a whole book passes through each of these.
quint64 load(const char16_t *at)
{
    quint64 word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

void swapUnits(char16_t *units, qint64 count)
{
    qint64 i = 0;
    for (; i + 4 <= count; i += 4) {
        const quint64 word = load(units + i);
        const quint64 swapped = ((word & 0x00FF00FF00FF00FFull) << 8) | ((word >> 8) & 0x00FF00FF00FF00FFull);
        std::memcpy(units + i, &swapped, sizeof swapped);
    }
    for (; i < count; ++i)
        units[i] = char16_t((units[i] << 8) | (units[i] >> 8));
}

// Whether any of the four units in word is a carriage return.
bool holdsCarriageReturn(quint64 word)
{
    const quint64 x = word ^ 0x000D000D000D000Dull;
    return ((x - 0x0001000100010001ull) & ~x & 0x8000800080008000ull) != 0;
}

// The first carriage return from units on, or end.
char16_t *findCarriageReturn(char16_t *units, char16_t *const end)
{
    while (end - units >= 4 && !holdsCarriageReturn(load(units)))
        units += 4;
    while (units < end && *units != u'\r')
        ++units;
    return units;
}

// Leaves out every carriage return by moving the units between them down;
// returns the new end.
char16_t *dropCarriageReturns(char16_t *units, char16_t *const end)
{
    char16_t *out = findCarriageReturn(units, end);
    char16_t *from = out;
    // Stretch by stretch while fewer than eight were left out: until then a
    // whole vector stored at out could reach units not read yet.
    while (from < end && from - out < 8) {
        ++from;
        char16_t *const next = findCarriageReturn(from, end);
        std::memmove(out, from, size_t(next - from) * sizeof(char16_t));
        out += next - from;
        from = next;
    }
#ifdef __SSE2__
    // Eight units at a time, each vector stored whole and the output moved
    // on past the units before its first carriage return, or past all.
    const __m128i carriageReturn = _mm_set1_epi16(0x000D);
    while (end - from >= 8) {
        const __m128i eight = _mm_loadu_si128(reinterpret_cast<const __m128i *>(from));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), eight);
        const unsigned found = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi16(eight, carriageReturn)));
        if (found == 0) {
            out += 8;
            from += 8;
        } else {
            const int before = int(qCountTrailingZeroBits(found) / 2);
            out += before;
            from += before + 1;
        }
    }
#endif
    for (; from < end; ++from) {
        *out = *from;
        out += *from != u'\r';
    }
    return out;
}

constexpr qint64 kWindowUnits = 1 << 15;

// Bad units per thousand that plausible text may hold: a few stray ones in
// a damaged book, where another encoding read as UTF-16 gives dozens.
constexpr qint64 kBadPerMille = 20;
// Common units per thousand it must hold at least: real books are nearly
// all of them. Big5 read as little-endian UTF-16 gives ideographs for the
// half of its characters whose second byte is below 0x80, and Hangul,
// Yi and private-use characters for the rest.
constexpr qint64 kCommonPerMille = 750;

struct Weights
{
    qint64 common = 0;
    qint64 bad = 0;
    qint64 all = 0;
};

// The units of one window: bad ones (control characters other than line
// and page layout, lone surrogates, unassigned code points) and common ones
// (the alphabets below U+2000, general punctuation, CJK punctuation and
// kana, the ideographs with extension A and, as surrogate pairs, the
// others, full-width forms).
void weighWindow(const uchar *b, qint64 from, qint64 to, bool bigEndian, Weights *w)
{
    const auto unitAt = [b, bigEndian](qint64 i) {
        return char16_t(bigEndian ? b[2 * i] << 8 | b[2 * i + 1] : b[2 * i + 1] << 8 | b[2 * i]);
    };
    for (qint64 i = from; i < to; ++i) {
        const char16_t u = unitAt(i);
        ++w->all;
        if (u < 0xA0) {
            const bool layout = u == '\n' || u == '\r' || u == '\t' || u == '\f' || u == 0x1A;
            if ((u >= 0x20 && u < 0x7F) || layout)
                ++w->common;
            else
                ++w->bad;
        } else if (u < 0x2070 || (u >= 0x3000 && u <= 0x30FF) || (u >= 0x3400 && u <= 0x4DBF)
                   || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xFF00 && u <= 0xFFEF)) {
            ++w->common;
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < to && QChar::isLowSurrogate(unitAt(i + 1))) {
                ++i;
                ++w->common;
            } else {
                ++w->bad;
            }
        } else if (QChar::isLowSurrogate(u) || u >= 0xFFF0 || QChar::category(uint(u)) == QChar::Other_NotAssigned) {
            ++w->bad;
        }
    }
}

} // namespace

bool Utf16Decoder::plausible(const char *bytes, qint64 size, bool bigEndian)
{
    const auto *const b = reinterpret_cast<const uchar *>(bytes);
    qint64 units = size / 2;
    // Zero padding at the end, as an interrupted download leaves it.
    while (units > 0 && b[2 * units - 1] == 0 && b[2 * units - 2] == 0)
        --units;
    Weights w;
    if (units <= 3 * kWindowUnits) {
        weighWindow(b, 0, units, bigEndian, &w);
    } else {
        for (const qint64 from : {qint64(0), units / 2 - kWindowUnits / 2, units - kWindowUnits})
            weighWindow(b, from, from + kWindowUnits, bigEndian, &w);
    }
    return w.bad * 1000 <= w.all * kBadPerMille && w.common * 1000 >= w.all * kCommonPerMille;
}

void Utf16Decoder::settle(QString *text, qint64 units, bool bigEndian, bool dropCr)
{
    auto *const begin = reinterpret_cast<char16_t *>(text->data());
    const bool hostBigEndian = Q_BYTE_ORDER == Q_BIG_ENDIAN;
    if (bigEndian != hostBigEndian)
        swapUnits(begin, units);
    char16_t *const end = dropCr ? dropCarriageReturns(begin, begin + units) : begin + units;
    text->resize(int(end - begin));
    text->squeeze();
}

QString Utf16Decoder::decode(const char *bytes, qint64 size, bool bigEndian, bool dropCr)
{
    const qint64 units = size / 2;
    QString text = TextRoom::allocate(units);
    std::memcpy(text.data(), bytes, size_t(units) * sizeof(char16_t));
    settle(&text, units, bigEndian, dropCr);
    return text;
}

bool Utf16Decoder::readRaw(QIODevice &file, QString *storage, qint64 *bytes)
{
    const qint64 expected = std::max<qint64>(0, file.size() - file.pos());
    if (expected / 2 > TextRoom::MaxUnits)
        return false;
    // One unit more than the file holds, so that reaching the end is seen
    // without a second buffer.
    QString units = TextRoom::allocate(expected / 2 + 1);
    qint64 done = 0;
    for (;;) {
        const qint64 room = qint64(units.size()) * 2 - done;
        if (room == 0) {
            // A file that grew while being read is read to its new end.
            if (file.atEnd())
                break;
            const qint64 grown = std::min(TextRoom::MaxUnits, qint64(units.size()) * 3 / 2 + 1);
            if (grown <= units.size())
                return false;
            units.resize(int(grown));
            continue;
        }
        const qint64 got = file.read(reinterpret_cast<char *>(units.data()) + done, room);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    *storage = std::move(units);
    *bytes = done;
    return true;
}

bool Utf16Decoder::read(QIODevice &file, bool bigEndian, bool dropCr, QString *text)
{
    QString units;
    qint64 bytes = 0;
    if (!readRaw(file, &units, &bytes))
        return false;
    settle(&units, bytes / 2, bigEndian, dropCr);
    *text = std::move(units);
    return true;
}
