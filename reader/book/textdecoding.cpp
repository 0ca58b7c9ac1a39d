#include "textdecoding.h"

#include "big5decoder.h"
#include "bookfilereader.h"
#include "unmarkeddecoder.h"
#include "utf16decoder.h"

#include <QBuffer>
#include <QTextCodec>

#include <algorithm>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Without branches: a pass over a whole book must not stall on each guess.
unsigned isCjk(unsigned unit)
{
    return unsigned(unit - 0x3000u <= 0x3Fu) | unsigned(unit - 0x4E00u <= 0x51FFu)
           | unsigned(unit - 0xFF00u <= 0xEFu);
}

// What a pair of bytes says for each order: a zero in the unit's high
// byte, or a unit (neither byte zero) that is Chinese or its punctuation.
inline void weighPair(unsigned low, unsigned high, qint64 *little, qint64 *big)
{
    const unsigned neitherZero = unsigned(low != 0) & unsigned(high != 0);
    *little += unsigned(high == 0) + (neitherZero & isCjk(high << 8 | low));
    *big += unsigned(low == 0) + (neitherZero & isCjk(low << 8 | high));
}

#ifdef __SSE2__
// isCjk for eight units at once, given their high and low bytes in 16-bit
// lanes; the low byte must not be zero either.
inline __m128i cjkLanes(__m128i high, __m128i low)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i ideograph = _mm_and_si128(_mm_cmpgt_epi16(high, _mm_set1_epi16(0x4D)),
                                            _mm_cmplt_epi16(high, _mm_set1_epi16(0xA0)));
    const __m128i punctuation = _mm_and_si128(_mm_cmpeq_epi16(high, _mm_set1_epi16(0x30)),
                                              _mm_cmplt_epi16(low, _mm_set1_epi16(0x40)));
    const __m128i fullWidth = _mm_and_si128(_mm_cmpeq_epi16(high, _mm_set1_epi16(0xFF)),
                                            _mm_cmplt_epi16(low, _mm_set1_epi16(0xF0)));
    const __m128i any = _mm_or_si128(ideograph, _mm_or_si128(punctuation, fullWidth));
    return _mm_andnot_si128(_mm_cmpeq_epi16(low, zero), any);
}

inline qint64 sumLanes(__m128i counts)
{
    alignas(16) quint16 lanes[8];
    _mm_store_si128(reinterpret_cast<__m128i *>(lanes), counts);
    qint64 sum = 0;
    for (quint16 lane : lanes)
        sum += lane;
    return sum;
}

// weighPair over the pairs from i while sixteen bytes remain before to
// (at most one block, so no 16-bit lane overflows); returns where it stopped.
int weighPairsWide(const unsigned char *b, int i, int to, qint64 *little, qint64 *big)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i lowMask = _mm_set1_epi16(0x00FF);
    __m128i littleCounts = zero;
    __m128i bigCounts = zero;
    for (; i + 16 <= to; i += 16) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + i));
        const __m128i high = _mm_srli_epi16(units, 8);
        const __m128i low = _mm_and_si128(units, lowMask);
        // A zero high byte and a Chinese unit exclude each other, so one
        // mask (all ones, -1) per lane and order.
        const __m128i forLittle = _mm_or_si128(_mm_cmpeq_epi16(high, zero), cjkLanes(high, low));
        const __m128i forBig = _mm_or_si128(_mm_cmpeq_epi16(low, zero), cjkLanes(low, high));
        littleCounts = _mm_sub_epi16(littleCounts, forLittle);
        bigCounts = _mm_sub_epi16(bigCounts, forBig);
    }
    *little += sumLanes(littleCounts);
    *big += sumLanes(bigCounts);
    return i;
}
#endif

// The bytes in memory through the one way a book file is read.
QBuffer *memorySource(const QByteArray &data, QBuffer *buffer)
{
    buffer->setData(data);
    buffer->open(QIODevice::ReadOnly);
    return buffer;
}

QString decodeInMemory(const QByteArray &data, QByteArray *codec, BookFileReader::LineBreaks breaks)
{
    QBuffer buffer;
    QString text;
    BookFileReader::read(*memorySource(data, &buffer), &text, nullptr, codec, breaks);
    return text;
}

} // namespace

QString getCorrectUnicode(const QByteArray &data, QByteArray *codec)
{
    return decodeInMemory(data, codec, BookFileReader::LineBreaks::AsWritten);
}

QString decodeBookText(const QByteArray &data, QByteArray *codec)
{
    return decodeInMemory(data, codec, BookFileReader::LineBreaks::LineFeeds);
}

bool decodeBookTextAs(const QByteArray &data, const QByteArray &codec, QString *text)
{
    if (codec.isEmpty())
        return false;
    QBuffer buffer;
    return BookFileReader::readAs(*memorySource(data, &buffer), codec, text);
}

bool canDecodeBookTextAs(const QByteArray &codec)
{
    return QTextCodec::codecForName(codec) != nullptr;
}

bool utf16Order(const char *bytes, qint64 size, bool markedBigEndian)
{
    // Chinese read in the wrong order is still made of assigned characters,
    // many of them ideographs: the text must speak for the other order
    // clearly, by its zero bytes and ideographs, before the mark is overruled.
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    qint64 little = 0;
    qint64 big = 0;
    const qint64 glance = std::min<qint64>(size, 1 << 16);
    for (qint64 i = 0; i + 1 < glance; i += 2)
        weighPair(b[i], b[i + 1], &little, &big);
    const qint64 marked = markedBigEndian ? big : little;
    const qint64 other = markedBigEndian ? little : big;
    if (other > 2 * marked + 8 && Utf16Decoder::plausible(bytes, size, !markedBigEndian))
        return !markedBigEndian;
    return markedBigEndian;
}

QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec)
{
    return decodeUnmarkedNonUtf8(data, dropCarriageReturns, codec,
                                 Big5Decoder::likely(Big5Decoder::sample(data.constData(), data.size())));
}

QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec, bool big5Likely)
{
    if (big5Likely && UnmarkedDecoder::choosesGbk(data.constData(), data.size())) {
        if (codec)
            *codec = "Big5";
        return Big5Decoder::decode(data.constData(), data.size(), dropCarriageReturns);
    }
    UnmarkedDecoder decoder(dropCarriageReturns);
    decoder.reserve(data.size());
    QString text = decoder.feed(data.constData(), data.size(), true) ? decoder.takeText()
                                                                     : decoder.finish(data.constData(), data.size());
    if (codec)
        *codec = decoder.codec();
    return text;
}

bool isGBK(const char *bytes, int length)
{
    return UnmarkedDecoder::gbkTestFrom(reinterpret_cast<const uchar *>(bytes), length, 0, false, nullptr);
}

bool guestUtf16le(const char *bytes, int length)
{
    if (length <= 1)
        return false;
    for (int i = 1; i < length - 1; i += 2) {
        if (bytes[i] == 0)
            return true;
    }
    return false;
}

bool littleEndianUtf16(const char *bytes, int length)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    qint64 little = 0;
    qint64 big = 0;
    // A book soon shows its order; once one order leads four to one by
    // thousands of characters the rest of the file cannot turn it round in
    // any real text, and a pass over all of it would cost as much as the
    // decoding.
    constexpr int Block = 1 << 13;
    for (int from = 0; from + 1 < length; from += Block) {
        const int to = int(std::min<qint64>(qint64(from) + Block, length));
        int i = from;
#ifdef __SSE2__
        // Eight pairs at a time. Chinese text in the other order scores a
        // quarter or more, so the early stop above rarely comes and the
        // whole book is weighed.
        i = weighPairsWide(b, i, to, &little, &big);
#endif
        for (; i + 1 < to; i += 2)
            weighPair(b[i], b[i + 1], &little, &big);
        const qint64 more = std::max(little, big);
        const qint64 fewer = std::min(little, big);
        if (more - fewer >= 4096 && more >= 4 * fewer)
            break;
        // No pair moves the two counts apart or together by more than one:
        // a lead larger than the pairs left decides as the whole book would.
        if (more - fewer > (qint64(length) - to) / 2)
            break;
    }
    if (little != big)
        return little > big;
    return guestUtf16le(bytes, length);
}

bool guestUtf16be(const char *bytes, int length)
{
    if (length <= 0)
        return false;
    for (int i = 0; i < length; i += 2) {
        if (bytes[i] == 0)
            return true;
    }
    return false;
}
