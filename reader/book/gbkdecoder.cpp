#include "gbkdecoder.h"

#include "codecanswers.h"
#include "gb18030fourbytes.h"
#include "piecedecoder.h"
#include "textroom.h"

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
        QByteArray pairs;
        for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
                pairs += char(lead);
                pairs += char(trail);
            }
        }
        std::vector<char16_t> g(size_t(pairs.size() / 2));
        std::vector<char16_t> h(g.size());
        CodecAnswers::each(gbk, pairs, 2, g.data());
        CodecAnswers::each(gb18030, pairs, 2, h.data());
        for (int lead = kFirstLead; lead <= kLastLead; ++lead) {
            for (int trail = kFirstTrail; trail <= kLastTrail; ++trail) {
                const int index = pairIndex(unsigned(lead), unsigned(trail));
                const char16_t fromGbk = g[size_t(index)];
                const char16_t fromGb18030 = h[size_t(index)];
                if (fromGbk == fromGb18030) {
                    t.common[size_t(lead << 8 | trail)] = fromGbk;
                    continue;
                }
                if (fromGbk != 0)
                    t.gbkOnly.push_back({quint16(index), fromGbk});
                if (fromGb18030 != 0)
                    t.gb18030Only.push_back({quint16(index), fromGb18030});
            }
        }
        return t;
    }();
    return built;
}

// Decodes from src while the bytes are plain or, given exceptions, pairs
// among them, or with fourBytes GB18030's four-byte sequences; returns
// where it stopped.
const uchar *run(const uchar *src, const uchar *const end, char16_t *&dst, bool dropCarriageReturns,
                 const std::vector<Exception> *exceptions, bool fourBytes, bool *sawPair)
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
            // No pair has a digit for its second byte.
            const int units = fourBytes && end - src >= 4 ? Gb18030FourBytes::decode(src, out) : 0;
            if (units != 0) {
                out += units;
                src += 4;
                continue;
            }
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
    const uchar *const stop = run(begin, begin + size, out, dropCarriageReturns, nullptr, false, sawPair);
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
        stop = run(stop, begin + size, out, dropCarriageReturns, gbk ? &t.gbkOnly : &t.gb18030Only, !gbk,
                   &sawPair);
        *used += out - first;
    }
    const qint64 at = stop - begin;
    if (at < size)
        PieceDecoder::decodeInto(codecName, data + at, size - at, dropCarriageReturns, text, used);
}

bool GbkDecoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out)
{
    QString text = TextRoom::allocate(data.size());
    qint64 used = 0;
    bool sawPair = false;
    if (decodePlain(data.constData(), data.size(), dropCarriageReturns, &text, &used, &sawPair) != data.size())
        return false;
    text.resize(int(used));
    text.squeeze();
    *out = std::move(text);
    return true;
}
