#include "unmarkeddecoder.h"

#include "gbkdecoder.h"
#include "lineends.h"
#include "textroom.h"
#include "textdecoding.h"
#include "utf16decoder.h"

#include <algorithm>
#include <cstring>

namespace {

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

} // namespace

bool UnmarkedDecoder::gbkTestFrom(const uchar *b, qint64 length, qint64 from, bool sawDoubleByte,
                                  bool *fourByteSequence, bool zeroIsCharacter)
{
    const auto isLead = [](uchar c) { return c >= 0x81 && c <= 0xFE; };
    const auto isDigit = [](uchar c) { return c >= 0x30 && c <= 0x39; };
    bool four = false;
    qint64 i = from;
    while (i < length - 1) {
        if (b[i] < 0x80) {
            if (b[i] == 0 && !zeroIsCharacter)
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

UnmarkedDecoder::UnmarkedDecoder(bool dropCarriageReturns)
    : m_dropCr(dropCarriageReturns)
{
}

bool UnmarkedDecoder::reserve(qint64 bytes)
{
    return ensureRoom(bytes - m_used);
}

bool UnmarkedDecoder::ensureRoom(qint64 units)
{
    return TextRoom::ensure(&m_text, m_used, m_used + units);
}

bool UnmarkedDecoder::feed(const char *data, qint64 size, bool last)
{
    // A pair gives one unit for two bytes, so the kept back byte needs no
    // room of its own.
    if (!ensureRoom(size))
        return false;
    qint64 from = 0;
    if (m_hasPending && size > 0) {
        const char pair[2] = {m_pending, data[0]};
        if (GbkDecoder::decodePlain(pair, 2, m_dropCr, &m_text, &m_used, &m_sawPair) != 2)
            return false;
        m_hasPending = false;
        m_plain += 2;
        from = 1;
    }
    if (m_hasPending)
        return !last;
    const qint64 plain = GbkDecoder::decodePlain(data + from, size - from, m_dropCr, &m_text, &m_used, &m_sawPair);
    m_plain += plain;
    if (from + plain == size)
        return true;
    // A pair cut by the end of the piece.
    if (!last && from + plain == size - 1 && uchar(data[size - 1]) >= 0x80) {
        m_pending = data[size - 1];
        m_hasPending = true;
        return true;
    }
    return false;
}

QString UnmarkedDecoder::takeText()
{
    // Plain throughout: GBK if it held a pair; else the test fails, there
    // is no zero byte, and GB18030 reads the ASCII as it is.
    m_codec = m_sawPair ? "GBK" : "GB18030";
    m_text.resize(int(m_used));
    m_text.squeeze();
    return std::move(m_text);
}

bool UnmarkedDecoder::choose(const char *data, qint64 size, bool *bigEndian)
{
    bool four = false;
    if (gbkTestFrom(reinterpret_cast<const uchar *>(data), size, m_plain, m_sawPair, &four)) {
        m_codec = four ? "GB18030" : "GBK";
        return false;
    }
    if (!anyUtf16Guess(data, size)) {
        m_codec = "GB18030";
        return false;
    }
    const bool little = littleEndianUtf16(data, int(size));
    if (!Utf16Decoder::plausible(data, size, !little)) {
        m_codec = gbkTestFrom(reinterpret_cast<const uchar *>(data), size, 0, false, &four, true)
                      ? (four ? "GB18030" : "GBK")
                      : "GB18030";
        return false;
    }
    m_codec = little ? "UTF-16LE" : "UTF-16BE";
    *bigEndian = !little;
    return true;
}

bool UnmarkedDecoder::choosesGbk(const char *data, qint64 size)
{
    UnmarkedDecoder tests(false);
    bool bigEndian = false;
    return !tests.choose(data, size, &bigEndian);
}

QString UnmarkedDecoder::decodeRest(const char *data, qint64 size)
{
    ensureRoom(size - m_plain);
    GbkDecoder::decodeRest(m_codec.constData(), data, size, m_plain, m_dropCr, &m_text, &m_used);
    m_text.resize(int(m_used));
    m_text.squeeze();
    return std::move(m_text);
}

bool UnmarkedDecoder::finishFromRest(const char *rest, qint64 size, QString *text)
{
    // The whole data's test passes no data of one byte or none; a rest
    // that short is left to finish().
    if (size <= 1)
        return false;
    bool four = false;
    if (gbkTestFrom(reinterpret_cast<const uchar *>(rest), size, 0, m_sawPair, &four))
        m_codec = four ? "GB18030" : "GBK";
    else if (!std::memchr(rest, 0, size_t(size)))
        // Plain bytes hold no zero byte, so neither does the whole data:
        // no UTF-16 guess holds.
        m_codec = "GB18030";
    else
        return false;
    // decodeRest() starts after the plain bytes of the data it is given,
    // and none of the rest is plain.
    m_plain = 0;
    *text = decodeRest(rest, size);
    return true;
}

QString UnmarkedDecoder::decodeEightBit(const char *data, qint64 size)
{
    // Data that its zero bytes made look like UTF-16 to the reader, or
    // that is read whole from its start, shows its line ends here.
    if (m_dropCr && m_plain == 0
        && LineEnds::loneCarriageReturnIn8Bit(data, std::min(size, LineEnds::Glance))) {
        m_dropCr = false;
        QString text = decodeRest(data, size);
        LineEnds::normalize(&text);
        return text;
    }
    return decodeRest(data, size);
}

QString UnmarkedDecoder::finish(const char *data, qint64 size)
{
    bool bigEndian = false;
    if (!choose(data, size, &bigEndian))
        return decodeEightBit(data, size);
    m_text = QString();
    const bool lone = m_dropCr && LineEnds::loneCarriageReturnIn16Bit(data, std::min(size, LineEnds::Glance), bigEndian);
    QString text = Utf16Decoder::decode(data, size, bigEndian, m_dropCr && !lone);
    if (lone)
        LineEnds::normalize(&text);
    return text;
}

QString UnmarkedDecoder::finishInPlace(QString *storage, qint64 size)
{
    const char *const data = reinterpret_cast<const char *>(storage->constData());
    bool bigEndian = false;
    if (!choose(data, size, &bigEndian))
        return decodeEightBit(data, size);
    m_text = QString();
    const bool lone = m_dropCr && LineEnds::loneCarriageReturnIn16Bit(data, std::min(size, LineEnds::Glance), bigEndian);
    Utf16Decoder::settle(storage, size / 2, bigEndian, m_dropCr && !lone);
    if (lone)
        LineEnds::normalize(storage);
    return std::move(*storage);
}
