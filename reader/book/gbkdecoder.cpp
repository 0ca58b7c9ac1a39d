#include "gbkdecoder.h"

#include "pagehint.h"

#include <QTextCodec>

#include <array>

namespace {

constexpr int kFirstLead = 0x81;
constexpr int kFirstTrail = 0x40;
constexpr int kTrails = 0xFE - kFirstTrail + 1;
constexpr int kPairs = (0xFE - kFirstLead + 1) * kTrails;

// The codec's character for every pair, 0 where it gives anything but one
// proper character (a replacement, or more than one).
const std::array<char16_t, kPairs> &pairTable()
{
    static const std::array<char16_t, kPairs> table = [] {
        std::array<char16_t, kPairs> built{};
        QTextCodec *const codec = QTextCodec::codecForName("GBK");
        for (int lead = kFirstLead; lead <= 0xFE; ++lead) {
            for (int trail = kFirstTrail; trail <= 0xFE; ++trail) {
                const char pair[2] = {char(lead), char(trail)};
                const QString decoded = codec->toUnicode(pair, 2);
                if (decoded.size() == 1 && decoded.at(0) != QChar::ReplacementCharacter)
                    built[size_t((lead - kFirstLead) * kTrails + trail - kFirstTrail)] = decoded.at(0).unicode();
            }
        }
        return built;
    }();
    return table;
}

bool asciiIsItself()
{
    static const bool same = [] {
        QByteArray ascii;
        for (int c = 1; c < 0x80; ++c)
            ascii += char(c);
        return QTextCodec::codecForName("GBK")->toUnicode(ascii) == QString::fromLatin1(ascii);
    }();
    return same;
}

} // namespace

bool GbkDecoder::decode(const QByteArray &data, bool dropCarriageReturns, QString *out)
{
    if (!asciiIsItself())
        return false;
    const auto &table = pairTable();
    QString text(data.size(), Qt::Uninitialized);
    PageHint::adviseLargePages(text.data(), size_t(text.size()) * sizeof(QChar));
    auto *dst = reinterpret_cast<char16_t *>(text.data());
    const auto *src = reinterpret_cast<const uchar *>(data.constData());
    const auto *const end = src + data.size();
    while (src < end) {
        const uchar lead = *src;
        if (lead < 0x80) {
            if (lead == 0)
                return false;
            *dst = lead;
            dst += (lead != '\r' || !dropCarriageReturns);
            ++src;
            continue;
        }
        if (end - src < 2 || lead < kFirstLead || lead > 0xFE || src[1] < kFirstTrail || src[1] > 0xFE)
            return false;
        const char16_t unit = table[size_t((lead - kFirstLead) * kTrails + src[1] - kFirstTrail)];
        if (unit == 0)
            return false;
        *dst++ = unit;
        src += 2;
    }
    text.resize(int(dst - reinterpret_cast<char16_t *>(text.data())));
    text.squeeze();
    *out = std::move(text);
    return true;
}
