#include "textdecoding.h"

#include "big5decoder.h"
#include "piecedecoder.h"
#include "unmarkeddecoder.h"
#include "utf16decoder.h"
#include "utf8decoder.h"

#include <algorithm>

namespace {

bool startsWith(const QByteArray &data, std::initializer_list<unsigned char> mark)
{
    if (data.size() < int(mark.size()))
        return false;
    int i = 0;
    for (const unsigned char byte : mark) {
        if (static_cast<unsigned char>(data.at(i++)) != byte)
            return false;
    }
    return true;
}

// The codec for a byte-order mark at the start of data, or null.
const char *codecForMark(const QByteArray &data)
{
    if (startsWith(data, {0xFE, 0xFF}))
        return "UTF-16BE";
    if (startsWith(data, {0x00, 0x00, 0xFE, 0xFF}))
        return "UTF-32BE";
    if (startsWith(data, {0xFF, 0xFE, 0x00, 0x00}))
        return "UTF-32LE";
    if (startsWith(data, {0xFF, 0xFE}))
        return "UTF-16LE";
    return nullptr;
}

// Without branches: a pass over a whole book must not stall on each guess.
unsigned isCjk(unsigned unit)
{
    return unsigned(unit - 0x3000u <= 0x3Fu) | unsigned(unit - 0x4E00u <= 0x51FFu)
           | unsigned(unit - 0xFF00u <= 0xEFu);
}

// A codec given the whole data with a fresh converter state, as here, gives
// the same text as without a state: the mark is consumed either way. The
// UTF-16 codecs do no more than skip it and take the units as they are.
QString decode(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec)
{
    if (const char *marked = codecForMark(data)) {
        if (codec)
            *codec = marked;
        const bool bigEndian = qstrcmp(marked, "UTF-16BE") == 0;
        if (bigEndian || qstrcmp(marked, "UTF-16LE") == 0)
            return Utf16Decoder::decode(data.constData() + 2, data.size() - 2, bigEndian, dropCarriageReturns);
        return PieceDecoder::decode(marked, data, dropCarriageReturns);
    }
    QString text;
    if (Utf8Decoder::decode(data, dropCarriageReturns, &text, Utf8Decoder::Mode::Tolerant)) {
        if (codec)
            *codec = "UTF-8";
        return text;
    }
    return decodeUnmarkedNonUtf8(data, dropCarriageReturns, codec);
}

} // namespace

QString getCorrectUnicode(const QByteArray &data, QByteArray *codec)
{
    return decode(data, false, codec);
}

QString decodeBookText(const QByteArray &data, QByteArray *codec)
{
    return decode(data, true, codec);
}

QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec)
{
    if (Big5Decoder::likely(Big5Decoder::sample(data.constData(), data.size()))
        && UnmarkedDecoder::choosesGbk(data.constData(), data.size())) {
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
        for (int i = from; i + 1 < to; i += 2) {
            const unsigned low = b[i];
            const unsigned high = b[i + 1];
            const unsigned neitherZero = unsigned(low != 0) & unsigned(high != 0);
            little += unsigned(high == 0) + (neitherZero & isCjk(high << 8 | low));
            big += unsigned(low == 0) + (neitherZero & isCjk(low << 8 | high));
        }
        const qint64 more = std::max(little, big);
        const qint64 fewer = std::min(little, big);
        if (more - fewer >= 4096 && more >= 4 * fewer)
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
