#include "gbkdecoder.h"

#include "pagehint.h"
#include "piecedecoder.h"

#include <QTextCodec>

#include <algorithm>
#include <array>
#include <vector>

namespace {

constexpr int kFirstLead = 0x81;
constexpr int kLastLead = 0xFE;
constexpr int kFirstTrail = 0x40;
constexpr int kLastTrail = 0xFE;
constexpr int kTrails = kLastTrail - kFirstTrail + 1;

int pairIndex(unsigned lead, unsigned trail)
{
    return int((lead - kFirstLead) * kTrails + trail - kFirstTrail);
}

// A pair one codec maps to a single character of its own.
struct Exception
{
    quint16 index;
    char16_t unit;
};

struct Tables
{
    // The character both codecs give for every pair, 0 where they differ or
    // give anything but one proper character (a replacement, or more); by
    // both bytes, so that no range needs a test of its own.
    std::array<char16_t, 0x10000> common{};
    // The pairs where only GBK, or only GB18030, gives a character of its
    // own (a few dozen rare ones: private-use characters against the
    // radicals and the euro sign that GB18030 put in their place), by index.
    std::vector<Exception> gbkOnly;
    std::vector<Exception> gb18030Only;
    bool asciiIsItself = false;
};

char16_t single(const QString &decoded)
{
    if (decoded.size() != 1)
        return 0;
    const char16_t unit = decoded.at(0).unicode();
    return unit == QChar::ReplacementCharacter || QChar::isSurrogate(unit) ? char16_t(0) : unit;
}

// The codec's character for every pair of one lead byte. All its pairs go
// through the codec in one call, each followed by a line feed (which no
// pair can swallow); a lead whose answer does not come out as one unit and
// a line feed per pair is asked pair by pair.
void pairsOfLead(QTextCodec *codec, int lead, char16_t *out)
{
    QByteArray all;
    for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        all += char(lead);
        all += char(trail);
        all += '\n';
    }
    const QString decoded = codec->toUnicode(all);
    bool aligned = decoded.size() == 2 * kTrails;
    for (int i = 0; aligned && i < kTrails; ++i)
        aligned = decoded.at(2 * i + 1) == QLatin1Char('\n');
    for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
        const int i = trail - kFirstTrail;
        if (aligned) {
            out[i] = single(decoded.mid(2 * i, 1));
        } else {
            const char pair[2] = {char(lead), char(trail)};
            out[i] = single(codec->toUnicode(pair, 2));
        }
    }
}

bool asciiIsItself(QTextCodec *codec)
{
    QByteArray ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii += char(c);
    return codec->toUnicode(ascii) == QString::fromLatin1(ascii);
}

const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        QTextCodec *const gbk = QTextCodec::codecForName("GBK");
        QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
        t.asciiIsItself = gbk && gb18030 && asciiIsItself(gbk) && asciiIsItself(gb18030);
        if (!t.asciiIsItself)
            return t;
        std::array<char16_t, kTrails> g{};
        std::array<char16_t, kTrails> h{};
        for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
            pairsOfLead(gbk, lead, g.data());
            pairsOfLead(gb18030, lead, h.data());
            for (int i = 0; i < kTrails; ++i) {
                const auto index = quint16(pairIndex(unsigned(lead), unsigned(kFirstTrail + i)));
                if (g[size_t(i)] == h[size_t(i)]) {
                    t.common[size_t(lead << 8 | (kFirstTrail + i))] = g[size_t(i)];
                    continue;
                }
                if (g[size_t(i)] != 0)
                    t.gbkOnly.push_back({index, g[size_t(i)]});
                if (h[size_t(i)] != 0)
                    t.gb18030Only.push_back({index, h[size_t(i)]});
            }
        }
        return t;
    }();
    return built;
}

// Decodes from src while the bytes are plain or, given exceptions, pairs
// among them; returns where it stopped.
const uchar *run(const uchar *src, const uchar *const end, char16_t *&dst, bool dropCarriageReturns,
                 const std::vector<Exception> *exceptions, bool *sawPair)
{
    const Tables &t = tables();
    char16_t *out = dst;
    // The one ASCII byte left out, none when it is out of a byte's range.
    const unsigned dropped = dropCarriageReturns ? '\r' : 0x100;
    const uchar *const pairsFrom = src;
    qint64 ascii = 0;
    while (end - src >= 2) {
        const unsigned lead = src[0];
        if (lead < 0x80) {
            if (lead == 0)
                break;
            *out = char16_t(lead);
            out += lead != dropped;
            ++src;
            ++ascii;
            continue;
        }
        char16_t unit = t.common[size_t(lead << 8 | src[1])];
        if (unit == 0) {
            if (!exceptions || lead < kFirstLead || lead > kLastLead || src[1] < kFirstTrail || src[1] > kLastTrail)
                break;
            const int index = pairIndex(lead, src[1]);
            const auto found = std::lower_bound(exceptions->begin(), exceptions->end(), index,
                                                [](const Exception &e, int i) { return e.index < i; });
            if (found == exceptions->end() || found->index != index)
                break;
            unit = found->unit;
        }
        *out++ = unit;
        src += 2;
    }
    if (end - src == 1 && *src != 0 && *src < 0x80) {
        *out = char16_t(*src);
        out += *src != dropped;
        ++src;
        ++ascii;
    }
    *sawPair = *sawPair || src - pairsFrom > ascii;
    dst = out;
    return src;
}

} // namespace

qint64 GbkDecoder::decodePlain(const char *data, qint64 size, bool dropCarriageReturns, QString *text,
                               qint64 *used, bool *sawPair)
{
    if (!tables().asciiIsItself)
        return 0;
    const auto *const begin = reinterpret_cast<const uchar *>(data);
    char16_t *const first = reinterpret_cast<char16_t *>(text->data()) + *used;
    char16_t *out = first;
    const uchar *const stop = run(begin, begin + size, out, dropCarriageReturns, nullptr, sawPair);
    *used += out - first;
    return stop - begin;
}

void GbkDecoder::decodeRest(const char *codecName, const char *data, qint64 size, qint64 from,
                            bool dropCarriageReturns, QString *text, qint64 *used)
{
    const Tables &t = tables();
    const auto *const begin = reinterpret_cast<const uchar *>(data);
    const uchar *stop = begin + from;
    if (t.asciiIsItself && text->size() - *used >= size - from) {
        const bool gbk = qstrcmp(codecName, "GBK") == 0;
        char16_t *const first = reinterpret_cast<char16_t *>(text->data()) + *used;
        char16_t *out = first;
        bool sawPair = false;
        stop = run(stop, begin + size, out, dropCarriageReturns, gbk ? &t.gbkOnly : &t.gb18030Only, &sawPair);
        *used += out - first;
    }
    const qint64 at = stop - begin;
    if (at < size)
        PieceDecoder::decodeInto(codecName, data + at, size - at, dropCarriageReturns, text, used);
}

bool GbkDecoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out)
{
    QString text(data.size(), Qt::Uninitialized);
    PageHint::adviseLargePages(text.data(), size_t(text.size()) * sizeof(QChar));
    qint64 used = 0;
    bool sawPair = false;
    if (decodePlain(data.constData(), data.size(), dropCarriageReturns, &text, &used, &sawPair) != data.size())
        return false;
    text.resize(int(used));
    text.squeeze();
    *out = std::move(text);
    return true;
}
