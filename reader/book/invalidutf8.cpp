#include "invalidutf8.h"

#include "utf8decoder.h"

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// How far a lead's sequence reaches past it, as the decoding takes it: a
// sequence it finds invalid is stepped over up to that far too, while
// continuation bytes follow.
int reach(uchar lead)
{
    return lead >= 0xF8 ? 0 : lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
}

// Whether the bytes from b on form one character (b[0] >= 0xC0; three
// bytes follow it): the decoding's tests, overlong forms, surrogates and
// code points past U+10FFFF refused.
bool isCharacter(const uchar *b)
{
    const uchar lead = b[0];
    if (lead < 0xC2 || lead > 0xF4 || !isContinuation(b[1]))
        return false;
    if (lead < 0xE0)
        return true;
    if (!isContinuation(b[2]) || (lead == 0xE0 && b[1] < 0xA0) || (lead == 0xED && b[1] >= 0xA0))
        return false;
    if (lead < 0xF0)
        return true;
    return isContinuation(b[3]) && !(lead == 0xF0 && b[1] < 0x90) && !(lead == 0xF4 && b[1] >= 0x90);
}

// Whether an invalid sequence begins at b[i] (three bytes follow it).
bool invalidAt(const uchar *b, qint64 i)
{
    const uchar c = b[i];
    if (c < 0x80)
        return false;
    if (!isContinuation(c))
        return !isCharacter(b + i);
    for (int back = 1; back <= 3 && i - back >= 0; ++back) {
        const uchar before = b[i - back];
        if (!isContinuation(before))
            return reach(before) < back;
    }
    return true;
}

qint64 countPlain(const uchar *b, qint64 from, qint64 to)
{
    qint64 invalid = 0;
    for (qint64 i = from; i < to; ++i)
        invalid += invalidAt(b, i);
    return invalid;
}

#ifdef __SSE2__
// Bytes as signed lanes: b in [low, high] (both 0x80 or above).
inline __m128i within(__m128i b, int low, int high)
{
    return _mm_and_si128(_mm_cmpgt_epi8(b, _mm_set1_epi8(char(low - 1))),
                         _mm_cmplt_epi8(b, _mm_set1_epi8(char(high + 1 == 0x100 ? 0 : high + 1))));
}

inline __m128i byteIs(__m128i b, int value)
{
    return _mm_cmpeq_epi8(b, _mm_set1_epi8(char(value)));
}

// invalidAt for the bytes from i on, sixteen at a time, while the three
// bytes before and after each are there and i stays below to; adds them to
// *invalid and returns where it stopped.
qint64 countWide(const uchar *b, qint64 i, qint64 to, qint64 size, qint64 *invalid)
{
    const auto at = [b](qint64 from) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + from)); };
    const __m128i continuationBelow = _mm_set1_epi8(char(0xC0));
    const auto continuation = [&](__m128i v) { return _mm_cmplt_epi8(v, continuationBelow); };
    const __m128i zero = _mm_setzero_si128();
    __m128i counts = zero;
    __m128i sums = zero;
    int rounds = 0;
    for (; i + 16 <= to && i + 19 <= size; i += 16) {
        const __m128i c = at(i);
        const __m128i n1 = at(i + 1);
        const __m128i n2 = at(i + 2);
        const __m128i n3 = at(i + 3);
        const __m128i p1 = at(i - 1);
        const __m128i p2 = at(i - 2);
        const __m128i p3 = at(i - 3);
        const __m128i c1 = continuation(n1);
        const __m128i c2 = continuation(n2);
        const __m128i c3 = continuation(n3);
        // A lead's character.
        const __m128i two = _mm_and_si128(within(c, 0xC2, 0xDF), c1);
        const __m128i threeBounds = _mm_andnot_si128(
            _mm_or_si128(_mm_and_si128(byteIs(c, 0xE0), _mm_cmplt_epi8(n1, _mm_set1_epi8(char(0xA0)))),
                         _mm_and_si128(byteIs(c, 0xED), _mm_cmpgt_epi8(n1, _mm_set1_epi8(char(0x9F))))),
            _mm_and_si128(c1, c2));
        const __m128i three = _mm_and_si128(within(c, 0xE0, 0xEF), threeBounds);
        const __m128i fourBounds = _mm_andnot_si128(
            _mm_or_si128(_mm_and_si128(byteIs(c, 0xF0), _mm_cmplt_epi8(n1, _mm_set1_epi8(char(0x90)))),
                         _mm_and_si128(byteIs(c, 0xF4), _mm_cmpgt_epi8(n1, _mm_set1_epi8(char(0x8F))))),
            _mm_and_si128(_mm_and_si128(c1, c2), c3));
        const __m128i four = _mm_and_si128(within(c, 0xF0, 0xF4), fourBounds);
        const __m128i character = _mm_or_si128(two, _mm_or_si128(three, four));
        const __m128i badLead = _mm_andnot_si128(character, within(c, 0xC0, 0xFF));
        // A continuation byte that no lead's reach covers.
        const __m128i q1 = continuation(p1);
        const __m128i q2 = continuation(p2);
        const __m128i reached = _mm_or_si128(
            within(p1, 0xC0, 0xF7),
            _mm_and_si128(q1, _mm_or_si128(within(p2, 0xE0, 0xF7), _mm_and_si128(q2, within(p3, 0xF0, 0xF7)))));
        const __m128i stray = _mm_andnot_si128(reached, continuation(c));
        counts = _mm_sub_epi8(counts, _mm_or_si128(badLead, stray));
        if (++rounds == 255) {
            sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, zero));
            counts = zero;
            rounds = 0;
        }
    }
    sums = _mm_add_epi64(sums, _mm_sad_epu8(counts, zero));
    alignas(16) quint64 lanes[2];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), sums);
    *invalid += qint64(lanes[0] + lanes[1]);
    return i;
}
#endif

// count() over the bytes from from to to (to at most size - 3).
qint64 countRange(const uchar *b, qint64 from, qint64 to, qint64 size)
{
    qint64 invalid = 0;
    qint64 i = from;
#ifdef __SSE2__
    const qint64 wideFrom = std::min<qint64>(std::max<qint64>(i, 3), to);
    invalid += countPlain(b, i, wideFrom);
    i = countWide(b, wideFrom, to, size, &invalid);
#endif
    return invalid + countPlain(b, i, to);
}

} // namespace

qint64 InvalidUtf8::count(const char *data, qint64 size)
{
    return countRange(reinterpret_cast<const uchar *>(data), 0, std::max<qint64>(0, size - 3), size);
}

bool InvalidUtf8::refuses(const char *data, qint64 size, qint64 totalBytes)
{
    // The decoding gives up at the first invalid sequence beyond this many.
    const qint64 limit = Utf8Decoder::mostInvalid(totalBytes);
    constexpr qint64 Glance = 1 << 16;
    const auto *const b = reinterpret_cast<const uchar *>(data);
    const qint64 end = std::max<qint64>(0, size - 3);
    qint64 invalid = 0;
    for (qint64 from = 0; from < end; from += Glance) {
        // UTF-8 text, with an invalid sequence here and there at most.
        if (from >= Glance && invalid * 64 < from)
            return false;
        invalid += countRange(b, from, std::min(from + Glance, end), size);
        if (invalid > limit)
            return true;
    }
    return false;
}
