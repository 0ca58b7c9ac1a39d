#include "textdecoding.h"

#include "gbkdecoder.h"
#include "pagehint.h"
#include "piecedecoder.h"
#include "utf16decoder.h"
#include "utf8decoder.h"

#include <algorithm>
#include <cstring>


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

// The GBK test from the byte at from on, where the bytes before it passed
// it (sawDoubleByte tells whether they held a pair). On the way it notes
// whether the data holds a GB18030 four-byte sequence (lead, digit, lead,
// digit) where a pair would begin: the GBK test looks at pairs only, so
// these pass it, and the "GBK" codec garbles them. A pair whose second byte
// is no digit begins none, so the plain bytes before from need no look.
bool gbkTestFrom(const uchar *b, qint64 length, qint64 from, bool sawDoubleByte, bool *fourByteSequence)
{
    const auto isLead = [](uchar c) { return c >= 0x81 && c <= 0xFE; };
    const auto isDigit = [](uchar c) { return c >= 0x30 && c <= 0x39; };
    bool four = false;
    qint64 i = from;
    while (i < length - 1) {
        if (b[i] < 0x80) {
            if (b[i] == 0)
                return false;
            ++i;
        } else {
            const unsigned v = b[i] * 256u + b[i + 1];
            if (v - 0x8140u > 0x7DBEu)
                return false;
            sawDoubleByte = true;
            four = four || (i + 3 < length && isDigit(b[i + 1]) && isLead(b[i + 2]) && isDigit(b[i + 3]));
            i += 2;
        }
    }
    if (fourByteSequence)
        *fourByteSequence = four;
    return length > 1 && sawDoubleByte;
}

// Whether either UTF-16 guess holds: some zero byte other than one at the
// last index when that index is odd.
bool anyUtf16Guess(const char *bytes, qint64 length)
{
    const void *zero = std::memchr(bytes, 0, size_t(length));
    if (!zero)
        return false;
    const qint64 at = static_cast<const char *>(zero) - bytes;
    return at % 2 == 0 || at < length - 1;
}

// A codec given the whole data with a fresh converter state, as here, gives
// the same text as without a state: the mark is consumed either way.
QString decode(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec)
{
    if (const char *marked = codecForMark(data)) {
        if (codec)
            *codec = marked;
        if (qstrcmp(marked, "UTF-16LE") == 0 || qstrcmp(marked, "UTF-16BE") == 0)
            return Utf16Decoder::decode(data.constData() + 2, data.size() - 2, marked[6] == 'B',
                                        dropCarriageReturns);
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

// One walk decodes the plain part (see GbkDecoder) while it runs the GBK
// test; where the data stops being plain, the test goes on alone and its
// verdict chooses the codec for the rest. A GBK or GB18030 book is thus
// tested and decoded in a single pass, and anything else is known as soon
// as its first zero byte or stray high byte turns up.
QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec)
{
    const auto *const b = reinterpret_cast<const uchar *>(data.constData());
    const qint64 length = data.size();
    QString text(data.size(), Qt::Uninitialized);
    PageHint::adviseLargePages(text.data(), size_t(text.size()) * sizeof(QChar));
    qint64 used = 0;
    bool sawPair = false;
    const qint64 plain = GbkDecoder::decodePlain(data.constData(), length, dropCarriageReturns, &text, &used,
                                                 &sawPair);
    bool fourByteSequence = false;
    const char *chosen = "GB18030";
    if (gbkTestFrom(b, length, plain, sawPair, &fourByteSequence)) {
        chosen = fourByteSequence ? "GB18030" : "GBK";
    } else if (anyUtf16Guess(data.constData(), length)) {
        const bool little = littleEndianUtf16(data.constData(), data.size());
        if (codec)
            *codec = little ? "UTF-16LE" : "UTF-16BE";
        text = QString();
        return Utf16Decoder::decode(data.constData(), length, !little, dropCarriageReturns);
    }
    if (codec)
        *codec = chosen;
    if (plain < length)
        GbkDecoder::decodeRest(chosen, data, plain, dropCarriageReturns, &text, &used);
    text.resize(int(used));
    text.squeeze();
    return text;
}

bool isGBK(const char *bytes, int length)
{
    return gbkTestFrom(reinterpret_cast<const uchar *>(bytes), length, 0, false, nullptr);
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
