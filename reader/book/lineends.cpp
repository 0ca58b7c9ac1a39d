/*
 * Tests raw book bytes for zero bytes and for carriage returns that end a line alone, both in
 * 8-bit text and in 16-bit code units, and rewrites decoded text so each line break is one line
 * feed. The tests read bytes before decoding; normalize() runs afterwards on text decoded with its
 * carriage returns kept.
 */
#include "lineends.h"

#include <cstring>

bool LineEnds::looksEightBit(const char *bytes, qint64 size)
{
    // Trailing zero padding is dropped first, so it neither counts as zeros nor enlarges the size
    // used in the threshold below.
    while (size > 0 && bytes[size - 1] == 0)
        --size;
    qint64 zeros = 0;
    for (const char *p = bytes, *end = bytes + size; (p = static_cast<const char *>(std::memchr(p, 0, size_t(end - p))));) {
        ++zeros;
        ++p;
        // More than one zero per thousand bytes fails: with size 4000, the fifth zero gives 5000 >
        // 4000 and returns false. An all-zero buffer shrinks to size 0 and passes.
        if (zeros * 1000 > size)
            return false;
    }
    return true;
}

bool LineEnds::loneCarriageReturnIn8Bit(const char *bytes, qint64 size)
{
    const auto *const b = reinterpret_cast<const uchar *>(bytes);
    const uchar *p = b;
    const uchar *const end = b + size;
    while (p < end) {
        const void *found = std::memchr(p, '\r', size_t(end - p));
        if (!found)
            return false;
        const uchar *const cr = static_cast<const uchar *>(found);
        // A carriage return in the last byte is passed over, since what follows it is not in these
        // bytes.
        if (cr + 1 < end && cr[1] != '\n')
            return true;
        p = cr + 1;
    }
    return false;
}

bool LineEnds::loneCarriageReturnIn16Bit(const char *bytes, qint64 size, bool bigEndian)
{
    const auto *const b = reinterpret_cast<const uchar *>(bytes);
    // An odd trailing byte is left out, as it is no whole unit.
    const qint64 units = size / 2;
    const auto unitAt = [b, bigEndian](qint64 i) {
        return bigEndian ? unsigned(b[2 * i] << 8 | b[2 * i + 1]) : unsigned(b[2 * i + 1] << 8 | b[2 * i]);
    };
    // The byte 0x0D is rare, and it is the low byte of every carriage return.
    const qint64 low = bigEndian ? 1 : 0;
    const uchar *p = b;
    const uchar *const end = b + 2 * units;
    while (p < end) {
        const void *found = std::memchr(p, '\r', size_t(end - p));
        if (!found)
            return false;
        const qint64 at = static_cast<const uchar *>(found) - b;
        p = b + at + 1;
        // A 0x0D at the other byte of a unit is part of some other unit and is skipped; p has
        // already moved one byte on. Little-endian, a hit at offset 6 is unit 3, while one at
        // offset 7 is a high byte.
        if (at % 2 != low)
            continue;
        const qint64 i = at / 2;
        // The whole unit must be a carriage return, with a zero high byte, and the last unit is
        // passed over as in the 8-bit test.
        if (unitAt(i) == '\r' && i + 1 < units && unitAt(i + 1) != '\n')
            return true;
    }
    return false;
}

void LineEnds::normalize(QString *text)
{
    // Text without a carriage return returns before data(), which would detach a shared string.
    const int at = text->indexOf(QLatin1Char('\r'));
    if (at < 0)
        return;
    QChar *const begin = text->data();
    QChar *const end = begin + text->size();
    QChar *out = begin + at;
    // The copy compacts in place: each input character writes at most one, so out never passes in,
    // and nothing before the first carriage return moves.
    for (const QChar *in = out; in < end; ++in) {
        if (*in != QLatin1Char('\r')) {
            *out++ = *in;
            continue;
        }
        // E.g. "a\r\nb\rc\r" becomes "a\nb\nc": the CR before LF and the final CR are dropped, the
        // lone one becomes LF.
        if (in + 1 < end && in[1] != QLatin1Char('\n'))
            *out++ = QLatin1Char('\n');
    }
    text->resize(int(out - begin));
}
