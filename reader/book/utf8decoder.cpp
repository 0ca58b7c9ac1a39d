#include "utf8decoder.h"

#include "textroom.h"

#include <QTextCodec>
#include <QtEndian>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {


bool isContinuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

int sequenceLength(uchar lead)
{
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC0 && lead < 0xE0)
        return 2;
    if (lead >= 0xE0 && lead < 0xF0)
        return 3;
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    return 0;
}

// Chinese text is nearly all three-byte characters in a row: decodes them
// from src while they come, one word read and one test for each, and
// leaves src at the first byte that is anything else (or too close to end
// for a word), where the general steps take over.
char16_t *threeByteRun(const uchar *&src, const uchar *const end, char16_t *out)
{
    while (end - src >= 4) {
        const quint32 word = qFromLittleEndian<quint32>(src);
        if ((word & 0x00C0C0F0u) != 0x008080E0u)
            break;
        const char16_t unit = char16_t(((word & 0x0Fu) << 12) | ((word & 0x3F00u) >> 2) | ((word >> 16) & 0x3Fu));
        // Overlong forms and surrogates are invalid.
        if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
            break;
        *out++ = unit;
        src += 3;
    }
    return out;
}

} // namespace

Utf8Decoder::Utf8Decoder(bool dropCarriageReturns, Mode mode)
    : m_dropCr(dropCarriageReturns)
    , m_mode(mode)
{
}

bool Utf8Decoder::ensureRoom(qint64 units)
{
    if (!TextRoom::ensure(&m_text, m_used, m_used + units))
        return false;
    m_dst = reinterpret_cast<char16_t *>(m_text.data()) + m_used;
    return true;
}

bool Utf8Decoder::reserve(qint64 bytes)
{
    // The size of the data also tells how many invalid sequences it can
    // hold before no valid remainder could outweigh them.
    m_expectedBytes = std::max(m_expectedBytes, bytes);
    // No sequence yields more UTF-16 units than it has bytes.
    return ensureRoom(bytes);
}

Utf8Decoder::Step Utf8Decoder::decodeRun(const uchar *&src, const uchar *const end)
{
    char16_t *out = m_dst;
    Step step = Step::Done;
    while (src < end) {
        const uchar lead = *src;
        if (lead < 0x80) {
            *out = lead;
            out += (lead != '\r' || !m_dropCr);
            ++src;
            continue;
        }
        if ((lead & 0xF0) == 0xE0) {
            const uchar *const from = src;
            out = threeByteRun(src, end, out);
            if (src != from)
                continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0) {
            step = Step::Invalid;
            break;
        }
        if (end - src < length) {
            step = Step::Unfinished;
            break;
        }
        if (length == 3) {
            if (!isContinuation(src[1]) || !isContinuation(src[2])) {
                step = Step::Invalid;
                break;
            }
            const char16_t unit = char16_t(((lead & 0x0F) << 12) | ((src[1] & 0x3F) << 6) | (src[2] & 0x3F));
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF)) {
                step = Step::Invalid;
                break;
            }
            *out++ = unit;
        } else if (length == 2) {
            if (!isContinuation(src[1])) {
                step = Step::Invalid;
                break;
            }
            const char16_t unit = char16_t(((lead & 0x1F) << 6) | (src[1] & 0x3F));
            if (unit < 0x80) {
                step = Step::Invalid;
                break;
            }
            *out++ = unit;
        } else {
            if (!isContinuation(src[1]) || !isContinuation(src[2]) || !isContinuation(src[3])) {
                step = Step::Invalid;
                break;
            }
            const char32_t code = char32_t(((lead & 0x07) << 18) | ((src[1] & 0x3F) << 12)
                                           | ((src[2] & 0x3F) << 6) | (src[3] & 0x3F));
            if (code < 0x10000 || code > 0x10FFFF) {
                step = Step::Invalid;
                break;
            }
            *out++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *out++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        src += length;
    }
    m_used += out - m_dst;
    m_dst = out;
    return step;
}

Utf8Decoder::Step Utf8Decoder::decodeAll(const uchar *&src, const uchar *const end)
{
    for (;;) {
        const Step step = decodeRun(src, end);
        if (step != Step::Invalid)
            return step;
        if (!replaceInvalid(src, end))
            return Step::Invalid;
    }
}

bool Utf8Decoder::replaceInvalid(const uchar *&src, const uchar *const end)
{
    if (m_mode == Mode::Strict)
        return false;
    ++m_invalidSequences;
    // Even if every byte pair of the data were a valid character, too few
    // would be left to outweigh the invalid sequences already met: text in
    // another encoding gives up after a small share of its bytes.
    if (m_invalidSequences > mostInvalid(std::max(m_expectedBytes, m_bytesFed)))
        return false;
    const int length = sequenceLength(*src);
    ++src;
    for (int i = 1; i < length && src < end && isContinuation(*src); ++i)
        ++src;
    *m_dst++ = char16_t(QChar::ReplacementCharacter);
    ++m_used;
    return true;
}

bool Utf8Decoder::acceptsInvalid() const
{
    if (m_invalidSequences == 0)
        return true;
    const auto *unit = reinterpret_cast<const char16_t *>(m_text.constData());
    qint64 multiByte = 0;
    for (qint64 i = 0; i < m_used; ++i) {
        const char16_t u = unit[i];
        // A surrogate pair is one character.
        multiByte += u >= 0x80 && u != QChar::ReplacementCharacter && (u < 0xDC00 || u > 0xDFFF);
    }
    return multiByte >= m_invalidSequences * ValidPerInvalid
           || (m_invalidSequences <= FewInvalid && multiByte >= m_invalidSequences * ValidPerFewInvalid);
}

// An unfinished sequence at the very end is what the codec keeps back for
// more data, or counts invalid when it already sees that it cannot be
// finished. All bytes before it formed whole characters, so the codec's
// verdict on these few bytes alone is its verdict in context.
bool Utf8Decoder::decodeTail(const uchar *tail, int length)
{
    QTextCodec::ConverterState state;
    state.flags |= QTextCodec::IgnoreHeader;
    const QString rest = QTextCodec::codecForName("UTF-8")->toUnicode(
        reinterpret_cast<const char *>(tail), length, &state);
    if (state.invalidChars != 0) {
        if (m_mode == Mode::Strict)
            return false;
        m_invalidSequences += state.invalidChars;
    }
    for (const QChar c : rest) {
        if (c != QLatin1Char('\r') || !m_dropCr) {
            *m_dst++ = c.unicode();
            ++m_used;
        }
    }
    return true;
}

bool Utf8Decoder::feed(const char *data, int size, bool last)
{
    if (m_failed)
        return false;
    m_bytesFed += size;
    const auto *src = reinterpret_cast<const uchar *>(data);
    const auto *const end = src + size;
    if (!m_markChecked) {
        m_markChecked = true;
        if (size >= 3 && std::memcmp(src, "\xEF\xBB\xBF", 3) == 0)
            src += 3;
    }
    if (!ensureRoom(m_pendingLength + (end - src)))
        return !(m_failed = true);

    // The bytes kept back from the last piece, completed from this one; an
    // invalid sequence among them may leave bytes that begin the next.
    while (m_pendingLength > 0) {
        const int needed = std::max(1, sequenceLength(m_pending[0]));
        const int taken = int(std::min<qint64>(needed - m_pendingLength, end - src));
        std::memcpy(m_pending + m_pendingLength, src, size_t(std::max(0, taken)));
        m_pendingLength += std::max(0, taken);
        src += std::max(0, taken);
        if (m_pendingLength < needed) {
            if (!last)
                return true;
            if (!decodeTail(m_pending, m_pendingLength))
                return !(m_failed = true);
            m_pendingLength = 0;
            break;
        }
        const uchar *p = m_pending;
        if (decodeAll(p, m_pending + m_pendingLength) == Step::Invalid)
            return !(m_failed = true);
        const int rest = int(m_pending + m_pendingLength - p);
        std::memmove(m_pending, p, size_t(rest));
        m_pendingLength = rest;
    }

    const Step step = decodeAll(src, end);
    if (step == Step::Invalid)
        return !(m_failed = true);
    if (step == Step::Unfinished) {
        if (last) {
            if (!decodeTail(src, int(end - src)))
                return !(m_failed = true);
        } else {
            m_pendingLength = int(end - src);
            std::memcpy(m_pending, src, size_t(m_pendingLength));
        }
    }
    if (last && !acceptsInvalid())
        return !(m_failed = true);
    return true;
}

QString Utf8Decoder::takeText()
{
    m_text.resize(int(m_used));
    m_text.squeeze();
    m_dst = nullptr;
    m_used = 0;
    return std::move(m_text);
}

bool Utf8Decoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out, Mode mode)
{
    Utf8Decoder decoder(dropCarriageReturns, mode);
    if (!decoder.reserve(data.size()) || !decoder.feed(data.constData(), data.size(), true))
        return false;
    *out = decoder.takeText();
    return true;
}
