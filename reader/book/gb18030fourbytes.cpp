/*
 * Decodes GB18030 four-byte sequences to UTF-16 without asking the codec for each one. A sequence
 * is turned into its place in the order of all four-byte sequences. Places below kBmpSequences are
 * looked up in a table filled once, on first use, from the GB18030 codec. Places from kFirstAbove
 * on are computed as surrogate pairs, but only if the codec agreed at both ends of that range.
 */
#include "gb18030fourbytes.h"

#include "codecanswers.h"

#include <QByteArray>
#include <QString>
#include <QTextCodec>

#include <vector>

namespace {

// Four-byte sequences up to U+FFFF, and where those of U+10000 on begin.
constexpr int kBmpSequences = 39420;
constexpr int kFirstAbove = 189000;

bool isLead(uchar byte)
{
    return byte >= 0x81 && byte <= 0xFE;
}

bool isDigit(uchar byte)
{
    return byte >= 0x30 && byte <= 0x39;
}

int placeOf(const uchar *b)
{
    // Leads count in base 126 and digits in base 10: 81 30 81 30 is place 0, 81 30 81 31 is 1, and
    // 90 30 81 30 is 15*10*126*10 = 189000.
    return (((b[0] - 0x81) * 10 + (b[1] - 0x30)) * 126 + (b[2] - 0x81)) * 10 + (b[3] - 0x30);
}

QByteArray sequenceAt(int place)
{
    QByteArray sequence(4, Qt::Uninitialized);
    sequence[3] = char(0x30 + place % 10);
    place /= 10;
    sequence[2] = char(0x81 + place % 126);
    place /= 126;
    sequence[1] = char(0x30 + place % 10);
    sequence[0] = char(0x81 + place / 10);
    return sequence;
}

struct Tables
{
    std::vector<char16_t> bmp = std::vector<char16_t>(kBmpSequences);
    bool above = false;
};

const Tables &tables()
{
    static const Tables built = [] {
        Tables t;
        QTextCodec *const codec = QTextCodec::codecForName("GB18030");
        if (!codec)
            return t;
        QByteArray all;
        all.reserve(kBmpSequences * 4);
        for (int place = 0; place < kBmpSequences; ++place)
            all += sequenceAt(place);
        CodecAnswers::each(codec, all, 4, t.bmp.data());
        const QString ends = codec->toUnicode(sequenceAt(kFirstAbove) + '\n' + sequenceAt(kFirstAbove + 0xFFFFF));
        t.above = ends == QString::fromUcs4(U"\U00010000\n\U0010FFFF");
        return t;
    }();
    return built;
}

} // namespace

int Gb18030FourBytes::decode(const uchar *bytes, char16_t *out)
{
    if (!isLead(bytes[0]) || !isDigit(bytes[1]) || !isLead(bytes[2]) || !isDigit(bytes[3]))
        return 0;
    const int place = placeOf(bytes);
    const Tables &t = tables();
    if (place < kBmpSequences) {
        out[0] = t.bmp[size_t(place)];
        return out[0] != 0 ? 1 : 0;
    }
    const int above = place - kFirstAbove;
    // If the codec did not match at both ends, nothing above the Basic Multilingual Plane is
    // decoded here.
    if (!t.above || above < 0 || above > 0xFFFFF)
        return 0;
    out[0] = char16_t(0xD800 + (above >> 10));
    out[1] = char16_t(0xDC00 + (above & 0x3FF));
    return 2;
}
