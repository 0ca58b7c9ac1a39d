#include "utf8decoder.h"

#include <QTextCodec>

#include <cstring>

namespace {

constexpr unsigned char kMark[] = {0xEF, 0xBB, 0xBF};

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

int sequenceLength(unsigned char lead)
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

// An unfinished sequence at the very end is what the codec keeps back for
// more data (or counts invalid when it already sees it cannot be finished);
// its verdict on those few bytes alone is the verdict in context, since all
// bytes before them formed whole characters.
bool decodeTail(const unsigned char *tail, int length, char16_t *&dst)
{
    QTextCodec::ConverterState state;
    state.flags |= QTextCodec::IgnoreHeader;
    const QString rest = QTextCodec::codecForName("UTF-8")->toUnicode(
        reinterpret_cast<const char *>(tail), length, &state);
    if (state.invalidChars != 0)
        return false;
    std::memcpy(dst, rest.constData(), size_t(rest.size()) * sizeof(char16_t));
    dst += rest.size();
    return true;
}

bool decodeInto(const unsigned char *src, const unsigned char *const end, bool dropCr, char16_t *&dst)
{
    while (src < end) {
        const unsigned char lead = *src;
        if (lead < 0x80) {
            if (lead != '\r' || !dropCr)
                *dst++ = lead;
            ++src;
            continue;
        }
        const int length = sequenceLength(lead);
        if (length == 0)
            return false;
        if (end - src < length)
            return decodeTail(src, int(end - src), dst);
        if (length == 3) {
            if (!isContinuation(src[1]) || !isContinuation(src[2]))
                return false;
            const char16_t unit = char16_t(((lead & 0x0F) << 12) | ((src[1] & 0x3F) << 6) | (src[2] & 0x3F));
            if (unit < 0x800 || (unit >= 0xD800 && unit <= 0xDFFF))
                return false;
            *dst++ = unit;
        } else if (length == 2) {
            if (!isContinuation(src[1]))
                return false;
            const char16_t unit = char16_t(((lead & 0x1F) << 6) | (src[1] & 0x3F));
            if (unit < 0x80)
                return false;
            *dst++ = unit;
        } else {
            if (!isContinuation(src[1]) || !isContinuation(src[2]) || !isContinuation(src[3]))
                return false;
            const char32_t code = char32_t(((lead & 0x07) << 18) | ((src[1] & 0x3F) << 12)
                                           | ((src[2] & 0x3F) << 6) | (src[3] & 0x3F));
            if (code < 0x10000 || code > 0x10FFFF)
                return false;
            *dst++ = char16_t(0xD800 + ((code - 0x10000) >> 10));
            *dst++ = char16_t(0xDC00 + ((code - 0x10000) & 0x3FF));
        }
        src += length;
    }
    return true;
}

} // namespace

bool Utf8Decoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out)
{
    const auto *src = reinterpret_cast<const unsigned char *>(data.constData());
    const auto *const end = src + data.size();
    if (data.size() >= 3 && std::memcmp(src, kMark, 3) == 0)
        src += 3;
    // No sequence yields more UTF-16 units than it has bytes.
    QString text(int(end - src), Qt::Uninitialized);
    auto *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *dst = begin;
    if (!decodeInto(src, end, dropCarriageReturns, dst))
        return false;
    text.resize(int(dst - begin));
    text.squeeze();
    *out = std::move(text);
    return true;
}
