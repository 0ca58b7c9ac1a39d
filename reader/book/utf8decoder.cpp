#include "utf8decoder.h"

#include "pagehint.h"

#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

// The most a QString holds, with room to spare.
constexpr qint64 kMaxUnits = (qint64(std::numeric_limits<int>::max()) - 4096) / 2;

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

} // namespace

Utf8Decoder::Utf8Decoder(bool dropCarriageReturns)
    : dropCr(dropCarriageReturns)
{
}

bool Utf8Decoder::ensureRoom(qint64 units)
{
    const qint64 needed = used + units;
    if (needed <= text.size())
        return true;
    if (needed > kMaxUnits)
        return false;
    const qint64 capacity = std::min(std::max(needed, qint64(text.size()) * 3 / 2), kMaxUnits);
    // Only the decoded part is worth keeping when the buffer moves.
    text.resize(int(used));
    text.resize(int(capacity));
    PageHint::adviseLargePages(text.data(), size_t(text.size()) * sizeof(char16_t));
    dst = reinterpret_cast<char16_t *>(text.data()) + used;
    return true;
}

bool Utf8Decoder::reserve(qint64 bytes)
{
    // No sequence yields more UTF-16 units than it has bytes.
    return ensureRoom(bytes);
}

Utf8Decoder::Step Utf8Decoder::decodeRun(const uchar *&src, const uchar *const end)
{
    char16_t *out = dst;
    Step step = Step::Done;
    while (src < end) {
        const uchar lead = *src;
        if (lead < 0x80) {
            *out = lead;
            out += (lead != '\r' || !dropCr);
            ++src;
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
    used += out - dst;
    dst = out;
    return step;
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
    if (state.invalidChars != 0)
        return false;
    std::copy(rest.utf16(), rest.utf16() + rest.size(), dst);
    dst += rest.size();
    used += rest.size();
    return true;
}

bool Utf8Decoder::feed(const char *data, int size, bool last)
{
    if (failed)
        return false;
    const auto *src = reinterpret_cast<const uchar *>(data);
    const auto *const end = src + size;
    if (!markChecked) {
        markChecked = true;
        if (size >= 3 && std::memcmp(src, "\xEF\xBB\xBF", 3) == 0)
            src += 3;
    }
    if (!ensureRoom(pendingLength + (end - src)))
        return !(failed = true);

    if (pendingLength > 0) {
        const int missing = sequenceLength(pending[0]) - pendingLength;
        const int taken = int(std::min<qint64>(missing, end - src));
        std::memcpy(pending + pendingLength, src, size_t(taken));
        pendingLength += taken;
        src += taken;
        if (taken < missing && !last)
            return true;
        const uchar *p = pending;
        const Step step = decodeRun(p, pending + pendingLength);
        if (step == Step::Invalid || (step == Step::Unfinished && !decodeTail(p, int(pending + pendingLength - p))))
            return !(failed = true);
        pendingLength = 0;
    }

    const Step step = decodeRun(src, end);
    if (step == Step::Invalid)
        return !(failed = true);
    if (step == Step::Unfinished) {
        if (last)
            return !(failed = !decodeTail(src, int(end - src)));
        pendingLength = int(end - src);
        std::memcpy(pending, src, size_t(pendingLength));
    }
    return true;
}

QString Utf8Decoder::takeText()
{
    text.resize(int(used));
    text.squeeze();
    dst = nullptr;
    used = 0;
    return std::move(text);
}

bool Utf8Decoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out)
{
    Utf8Decoder decoder(dropCarriageReturns);
    if (!decoder.reserve(data.size()) || !decoder.feed(data.constData(), data.size(), true))
        return false;
    *out = decoder.takeText();
    return true;
}
