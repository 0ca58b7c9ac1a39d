#include "big5decoder.h"

#include "codecanswers.h"
#include "textroom.h"
#include "utf16decoder.h"

#include <QIODevice>

#include <unicode/ucnv.h>
#include <unicode/ucsdet.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

namespace {

// Big5 with the Hong Kong characters: the same as plain Big5 in its common
// range, and real characters where plain Big5 has only private-use ones.
const char *const kConverter = "Big5-HKSCS";

constexpr qint64 kWindow = 64 * 1024;
constexpr int kWindows = 3;

// The detector's confidence (0 to 100) that Big5 must reach, and its lead
// over GB18030's. On real Big5 books ICU gives Big5 100 and GB18030 up to
// about 63 (more the longer the sample); GBK and GB18030 books in either
// script get GB18030 100 and Big5 at most about 68, and byte pairs of the
// Big5 range without the frequencies of real text reach about 60 as well.
constexpr int kMinConfidence = 90;
constexpr int kMinLead = 30;

// Below this many pairs in the sample the detector has too little to go on.
constexpr int kMinPairs = 32;

// Big5's common characters put about half of their second bytes below
// 0xA1, where GB2312's characters (those of nearly every Simplified book)
// put none; a sample with few such pairs is not asked about at all.
constexpr int kMinLowTrailPercent = 10;

void appendWindow(QByteArray &out, const char *window, qint64 size, bool atStart, bool atEnd)
{
    const char *begin = window;
    const char *end = window + size;
    if (!atStart) {
        const void *feed = std::memchr(begin, '\n', size_t(end - begin));
        if (feed)
            begin = static_cast<const char *>(feed) + 1;
    }
    if (!atEnd) {
        const char *last = end;
        while (last > begin && last[-1] != '\n')
            --last;
        if (last > begin)
            end = last;
    }
    out.append(begin, int(end - begin));
}

// Where the windows start in data of the given size: the whole data when
// it is short.
QList<qint64> windowStarts(qint64 size)
{
    if (size <= kWindows * kWindow)
        return {0};
    return {0, size / 2 - kWindow / 2, size - kWindow};
}

bool worthAsking(const QByteArray &sample)
{
    const auto *b = reinterpret_cast<const uchar *>(sample.constData());
    const int n = sample.size();
    int pairs = 0;
    int lowTrails = 0;
    for (int i = 0; i + 1 < n;) {
        if (b[i] < 0x81) {
            ++i;
            continue;
        }
        ++pairs;
        lowTrails += b[i + 1] < 0xA1;
        i += 2;
    }
    return pairs >= kMinPairs && lowTrails * 100 >= pairs * kMinLowTrailPercent;
}

struct DetectorCloser
{
    void operator()(UCharsetDetector *detector) const { ucsdet_close(detector); }
};

struct ConverterCloser
{
    void operator()(UConverter *converter) const { ucnv_close(converter); }
};

// The converter's text for bytes, empty on failure.
QString convert(UConverter *converter, const char *bytes, int size)
{
    QString out(size + 16, Qt::Uninitialized);
    UErrorCode status = U_ZERO_ERROR;
    ucnv_reset(converter);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), out.size(), bytes,
                                         size, &status);
    if (U_FAILURE(status))
        return QString();
    out.resize(length);
    return out;
}

// The converter's character for every byte pair (by both bytes) that it
// maps to one proper character, 0 for any other pair; empty when the
// converter does not read ASCII as ASCII.
const std::vector<char16_t> &pairTable()
{
    static const std::vector<char16_t> table = [] {
        std::vector<char16_t> built;
        UErrorCode status = U_ZERO_ERROR;
        const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(kConverter, &status));
        if (U_FAILURE(status))
            return built;
        QByteArray ascii;
        for (int c = 0; c < 0x80; ++c)
            ascii += char(c);
        if (convert(converter.get(), ascii.constData(), ascii.size()) != QString::fromLatin1(ascii.constData(), ascii.size()))
            return built;
        QByteArray pairs;
        for (int lead = 0x81; lead <= 0xFE; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                pairs += char(lead);
                pairs += char(trail);
            }
        }
        std::vector<char16_t> answers(size_t(pairs.size() / 2));
        UConverter *const big5 = converter.get();
        CodecAnswers::each([big5](const QByteArray &bytes) { return convert(big5, bytes.constData(), bytes.size()); },
                           pairs, 2, answers.data());
        built.assign(0x10000, 0);
        for (size_t i = 0; i < answers.size(); ++i)
            built[size_t(uchar(pairs[int(2 * i)]) << 8 | uchar(pairs[int(2 * i + 1)]))] = answers[i];
        return built;
    }();
    return table;
}

} // namespace

QByteArray Big5Decoder::sample(const char *data, qint64 size)
{
    QByteArray out;
    const QList<qint64> starts = windowStarts(size);
    for (const qint64 start : starts) {
        const qint64 length = starts.size() == 1 ? size : kWindow;
        appendWindow(out, data + start, length, start == 0, start + length == size);
    }
    return out;
}

QByteArray Big5Decoder::sample(QIODevice &file)
{
    const qint64 size = file.size();
    QByteArray out;
    QByteArray window;
    const QList<qint64> starts = windowStarts(size);
    for (const qint64 start : starts) {
        const qint64 length = starts.size() == 1 ? size : kWindow;
        window.resize(int(length));
        if (!file.seek(start) || file.read(window.data(), length) != length)
            return QByteArray();
        appendWindow(out, window.constData(), length, start == 0, start + length == size);
    }
    return out;
}

bool Big5Decoder::likely(const QByteArray &withZeros)
{
    // A few zero bytes are damage (padding at the end, a stray one), which
    // the detector would take for a sign of UTF-16; more are UTF-16 or
    // binary data, not worth asking about.
    // UTF-16 is refused before a byte is copied.
    QByteArray sample = withZeros;
    if (std::memchr(withZeros.constData(), 0, size_t(withZeros.size()))) {
        const char *const bytes = withZeros.constData();
        qint64 end = withZeros.size();
        while (end > 0 && bytes[end - 1] == 0)
            --end;
        qint64 zeros = 0;
        for (const char *p = bytes; (p = static_cast<const char *>(std::memchr(p, 0, size_t(bytes + end - p))));) {
            ++p;
            if (++zeros * 1000 > end)
                return false;
        }
        sample = withZeros.left(int(end));
        sample.replace('\0', QByteArray());
    }
    if (!worthAsking(sample))
        return false;
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UCharsetDetector, DetectorCloser> detector(ucsdet_open(&status));
    ucsdet_setText(detector.get(), sample.constData(), sample.size(), &status);
    int32_t count = 0;
    const UCharsetMatch **matches = ucsdet_detectAll(detector.get(), &count, &status);
    if (U_FAILURE(status))
        return false;
    int big5 = 0;
    int gb18030 = 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *const name = ucsdet_getName(matches[i], &status);
        const int confidence = ucsdet_getConfidence(matches[i], &status);
        if (U_FAILURE(status))
            return false;
        if (qstrcmp(name, "Big5") == 0)
            big5 = std::max(big5, confidence);
        else if (qstrcmp(name, "GB18030") == 0)
            gb18030 = std::max(gb18030, confidence);
    }
    return big5 >= kMinConfidence && big5 - gb18030 >= kMinLead;
}

QString Big5Decoder::decode(const char *data, qint64 size, bool dropCarriageReturns)
{
    // Nearly every sequence gives one unit for each of its bytes or fewer;
    // the text grows in the rare case that it does not.
    QString text = TextRoom::allocate(std::min<qint64>(size + 16, TextRoom::MaxUnits));

    // The table as long as it knows the converter's answer, the converter
    // itself from there on: its state is empty between characters.
    const std::vector<char16_t> &table = pairTable();
    const auto *src = reinterpret_cast<const uchar *>(data);
    const auto *const end = src + size;
    auto *out = reinterpret_cast<char16_t *>(text.data());
    if (!table.empty()) {
        while (end - src >= 2) {
            if (*src < 0x80) {
                *out++ = *src++;
                continue;
            }
            const char16_t unit = table[size_t(src[0] << 8 | src[1])];
            if (unit == 0)
                break;
            *out++ = unit;
            src += 2;
        }
        if (end - src == 1 && *src < 0x80)
            *out++ = *src++;
    }
    qint64 used = out - reinterpret_cast<char16_t *>(text.data());

    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UConverter, ConverterCloser> converter(ucnv_open(kConverter, &status));
    if (U_FAILURE(status))
        return QString();
    const char *source = reinterpret_cast<const char *>(src);
    const char *const sourceEnd = data + size;
    while (source < sourceEnd) {
        auto *target = reinterpret_cast<UChar *>(text.data()) + used;
        auto *const targetEnd = reinterpret_cast<UChar *>(text.data()) + text.size();
        status = U_ZERO_ERROR;
        ucnv_toUnicode(converter.get(), &target, targetEnd, &source, sourceEnd, nullptr, true, &status);
        used = target - reinterpret_cast<UChar *>(text.data());
        if (status != U_BUFFER_OVERFLOW_ERROR)
            break;
        const qint64 grown = std::min<qint64>(qint64(text.size()) * 5 / 4 + 64, std::numeric_limits<int>::max() / 2);
        if (grown <= text.size())
            return QString();
        text.resize(int(grown));
    }
    if (U_FAILURE(status))
        return QString();
    Utf16Decoder::settle(&text, used, Q_BYTE_ORDER == Q_BIG_ENDIAN, dropCarriageReturns);
    return text;
}
