#include "utf16decoder.h"

#include "textroom.h"

#include <QFile>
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

} // namespace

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

bool Utf16Decoder::readRaw(QFile &file, QString *storage, qint64 *bytes)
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

bool Utf16Decoder::read(QFile &file, bool bigEndian, bool dropCr, QString *text)
{
    QString units;
    qint64 bytes = 0;
    if (!readRaw(file, &units, &bytes))
        return false;
    settle(&units, bytes / 2, bigEndian, dropCr);
    *text = std::move(units);
    return true;
}
