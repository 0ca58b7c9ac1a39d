#include "book/textdecoding.h"
#include "book/big5decoder.h"
#include "book/bookfilereader.h"
#include "book/gbkdecoder.h"
#include "book/invalidutf8.h"
#include "book/piecedecoder.h"
#include "book/regularfile.h"
#include "book/unmarkeddecoder.h"
#include "book/utf16decoder.h"
#include "book/utf8decoder.h"
#include "novelscenes.h"
#include "icubig5.h"

#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// The codec given all the data at once. Qt 5's UTF-16 and UTF-32 codecs drop
// an incomplete last code unit, Qt 6's turn it into U+FFFD; the book keeps
// Qt 5's answer on both, so under Qt 6 the reference sees whole units only.
QString wholeCodec(const QByteArray &codec, QByteArray data)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    const int unit = codec.startsWith("UTF-16") ? 2 : codec.startsWith("UTF-32") ? 4 : 1;
    data.chop(data.size() % unit);
#endif
    return QTextCodec::codecForName(codec)->toUnicode(data);
}

const QString kSample = QStringLiteral(u"第一章 风起\n　　他说：“走吧。”\nabc 123 😀\n");

QByteArray encode(const char *codec, const QString &text)
{
    QTextCodec::ConverterState state;
    state.flags |= QTextCodec::IgnoreHeader;
    return QTextCodec::codecForName(codec)->fromUnicode(text.constData(), text.size(), &state);
}

QByteArray utf32(const QString &text, bool bigEndian)
{
    QByteArray out;
    for (const uint c : text.toUcs4()) {
        char unit[4];
        if (bigEndian)
            qToBigEndian<quint32>(c, unit);
        else
            qToLittleEndian<quint32>(c, unit);
        out.append(unit, 4);
    }
    return out;
}

QByteArray bytes(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(char(v));
    return out;
}

// What Qt's own UTF-8 codec makes of data with a fresh state.
bool qtUtf8(const QByteArray &data, QString *text)
{
    QTextCodec::ConverterState state;
    *text = QTextCodec::codecForName("UTF-8")->toUnicode(data.constData(), data.size(), &state);
    return state.invalidChars == 0;
}

// The fixed chain of tests as it stood: marks, strict UTF-8, then GBK,
// any odd zero byte for UTF-16LE, any even one for UTF-16BE, and GB18030.
QString chainDecoding(const QByteArray &data)
{
    const auto starts = [&data](const QByteArray &mark) { return data.startsWith(mark); };
    const auto codec = [&data](const char *name) {
        QTextCodec::ConverterState state;
        return QTextCodec::codecForName(name)->toUnicode(data.constData(), data.size(), &state);
    };
    if (starts(bytes({0xFE, 0xFF})))
        return codec("UTF-16BE");
    if (starts(bytes({0x00, 0x00, 0xFE, 0xFF})))
        return codec("UTF-32BE");
    if (starts(bytes({0xFF, 0xFE, 0x00, 0x00})))
        return codec("UTF-32LE");
    if (starts(bytes({0xFF, 0xFE})))
        return codec("UTF-16LE");
    QString text;
    if (qtUtf8(data, &text))
        return text;
    const int n = data.size();
    const char *const b = data.constData();
    const bool little = n > 1 && [&] {
        for (int i = 1; i < n - 1; i += 2) {
            if (b[i] == 0)
                return true;
        }
        return false;
    }();
    const bool big = [&] {
        for (int i = 0; i < n; i += 2) {
            if (b[i] == 0)
                return true;
        }
        return false;
    }();
    if (isGBK(b, n))
        return QTextCodec::codecForName("GBK")->toUnicode(data);
    if (little)
        return QTextCodec::codecForName("UTF-16LE")->toUnicode(data);
    if (big)
        return QTextCodec::codecForName("UTF-16BE")->toUnicode(data);
    return QTextCodec::codecForName("GB18030")->toUnicode(data);
}

// The decoding as it stood before its tests shared passes, copied here to
// hold the present code to it: marks, tolerant UTF-8, then the GBK test
// with the table decoding (GB18030 when it fails on a four-byte sequence),
// the UTF-16 guesses with the order weighed by littleEndianUtf16, and
// GB18030. Gives the chosen codec's name and the text.
namespace earlier {

bool isGbk(const char *bytes, int length, bool zeroIsCharacter = false)
{
    if (length <= 1)
        return false;
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    bool sawDoubleByte = false;
    int i = 0;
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
            i += 2;
        }
    }
    return sawDoubleByte;
}

bool guessLittle(const char *bytes, int length)
{
    if (length <= 1)
        return false;
    for (int i = 1; i < length - 1; i += 2) {
        if (bytes[i] == 0)
            return true;
    }
    return false;
}

bool guessBig(const char *bytes, int length)
{
    if (length <= 0)
        return false;
    for (int i = 0; i < length; i += 2) {
        if (bytes[i] == 0)
            return true;
    }
    return false;
}

unsigned isCjk(unsigned unit)
{
    return unsigned(unit - 0x3000u <= 0x3Fu) | unsigned(unit - 0x4E00u <= 0x51FFu)
           | unsigned(unit - 0xFF00u <= 0xEFu);
}

bool littleEndian(const char *bytes, int length)
{
    const auto *b = reinterpret_cast<const unsigned char *>(bytes);
    qint64 little = 0;
    qint64 big = 0;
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
    return guessLittle(bytes, length);
}

bool hasFourByteSequence(const QByteArray &data)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int length = data.size();
    const auto isLead = [](uchar c) { return c >= 0x81 && c <= 0xFE; };
    const auto isDigit = [](uchar c) { return c >= 0x30 && c <= 0x39; };
    for (int i = 0; i + 3 < length;) {
        if (b[i] < 0x80) {
            ++i;
            continue;
        }
        if (isLead(b[i]) && isDigit(b[i + 1]) && isLead(b[i + 2]) && isDigit(b[i + 3]))
            return true;
        i += 2;
    }
    return false;
}

// Whether the GBK table decoding took the data: ASCII without zero bytes and
// pairs (lead 0x81-0xFE, trail 0x40-0xFE) that the codec maps to one proper
// character each.
bool gbkTableTakes(const QByteArray &data)
{
    QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const int n = data.size();
    for (int i = 0; i < n;) {
        if (b[i] < 0x80) {
            if (b[i] == 0)
                return false;
            ++i;
            continue;
        }
        if (n - i < 2 || b[i] < 0x81 || b[i] > 0xFE || b[i + 1] < 0x40 || b[i + 1] > 0xFE)
            return false;
        const QString one = gbk->toUnicode(data.constData() + i, 2);
        if (one.size() != 1 || one.at(0) == QChar::ReplacementCharacter)
            return false;
        i += 2;
    }
    return true;
}

struct Decoded
{
    QByteArray codec;
    QString text;
};

// Line breaks as single line feeds: CR LF and a carriage return alone both
// end a line, a carriage return at the very end goes.
QString lineFeedsOnly(const QString &text)
{
    QString out;
    for (int i = 0; i < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\r'))
            out += text.at(i);
        else if (i + 1 < text.size() && text.at(i + 1) != QLatin1Char('\n'))
            out += QLatin1Char('\n');
    }
    return out;
}

// UTF-16 units as they stand, an odd last byte left out.
QString unitsOf(const QByteArray &data, bool bigEndian)
{
    QString out;
    for (int i = 0; i + 1 < data.size(); i += 2) {
        const uchar first = uchar(data.at(i));
        const uchar second = uchar(data.at(i + 1));
        out += QChar(char16_t(bigEndian ? first << 8 | second : second << 8 | first));
    }
    return out;
}

// Since then: a mark the text clearly contradicts gives way to the text's
// order, zero bytes make UTF-16 only when the data reads as UTF-16
// (otherwise the GBK test is asked again with zero bytes as characters),
// and a carriage return alone ends a line.
Decoded decode(const QByteArray &data, bool dropCarriageReturns)
{
    const auto result = [&](const char *codec, QString text) {
        if (dropCarriageReturns)
            text = lineFeedsOnly(text);
        return Decoded{codec, text};
    };
    const auto starts = [&data](std::initializer_list<int> mark) { return data.startsWith(bytes(mark)); };
    const auto marked = [&](bool bigEndian) {
        const QByteArray units = data.mid(2);
        const bool order = utf16Order(units.constData(), units.size(), bigEndian);
        const char *const codec = order ? "UTF-16BE" : "UTF-16LE";
        return result(codec, order == bigEndian ? wholeCodec(codec, data) : unitsOf(units, order));
    };
    if (starts({0xFE, 0xFF}))
        return marked(true);
    if (starts({0x00, 0x00, 0xFE, 0xFF}))
        return result("UTF-32BE", wholeCodec("UTF-32BE", data));
    if (starts({0xFF, 0xFE, 0x00, 0x00}))
        return result("UTF-32LE", wholeCodec("UTF-32LE", data));
    if (starts({0xFF, 0xFE}))
        return marked(false);
    QString text;
    if (Utf8Decoder::decode(data, false, &text, Utf8Decoder::Mode::Tolerant))
        return result("UTF-8", text);
    const char *codec = "GB18030";
    const auto gbkOrGb18030 = [&data] { return !gbkTableTakes(data) && hasFourByteSequence(data) ? "GB18030" : "GBK"; };
    if (isGbk(data.constData(), data.size())) {
        codec = gbkOrGb18030();
    } else if (guessLittle(data.constData(), data.size()) || guessBig(data.constData(), data.size())) {
        const bool little = littleEndian(data.constData(), data.size());
        if (Utf16Decoder::plausible(data.constData(), data.size(), !little))
            codec = little ? "UTF-16LE" : "UTF-16BE";
        else if (isGbk(data.constData(), data.size(), true))
            codec = gbkOrGb18030();
    }
    return result(codec, wholeCodec(codec, data));
}

} // namespace earlier

// What GbkDecoder::decodeRest() makes of the whole data with the codec.
QString decodeRestAll(const char *codecName, const QByteArray &data, bool dropCarriageReturns)
{
    QString text(data.size(), Qt::Uninitialized);
    qint64 used = 0;
    GbkDecoder::decodeRest(codecName, data.constData(), data.size(), 0, dropCarriageReturns, &text, &used);
    text.resize(int(used));
    return text;
}

// data written to a book file at path and read back as the reader reads
// it; empty, or what went wrong.
QString readAsBookFile(const QByteArray &data, const QString &path, QString *text, QByteArray *codec)
{
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(data) != data.size())
        return QStringLiteral("cannot write %1").arg(path);
    out.close();
    QFile in;
    int error = 0;
    if (RegularFile::openForReading(path, &in, &error) != RegularFile::Status::Ok
        || !BookFileReader::read(in, text, nullptr, codec))
        return QStringLiteral("cannot read %1").arg(path);
    return QString();
}

QString hexOf(const QByteArray &data)
{
    const QByteArray shown = data.size() > 48 ? data.left(24) + "..." + data.right(24) : data;
    return QStringLiteral("%1 bytes: %2").arg(data.size()).arg(QString::fromLatin1(shown.toHex(' ')));
}

// Where the present decoding differs from the earlier one on data, in
// memory with and without carriage returns and read from a book file at
// path; empty when it does not.
QString differenceFromEarlier(const QByteArray &data, const QString &path)
{
    const earlier::Decoded want = earlier::decode(data, false);
    const QString wantWithoutCr = earlier::lineFeedsOnly(want.text);
    const auto differs = [&](const char *how, const QByteArray &codec, const QString &text, const QString &wanted) {
        if (codec != want.codec)
            return QStringLiteral("%1: codec %2, earlier %3").arg(QLatin1String(how), QLatin1String(codec),
                                                                 QLatin1String(want.codec));
        if (text != wanted)
            return QStringLiteral("%1: %2 text differs").arg(QLatin1String(how), QLatin1String(codec));
        return QString();
    };
    QByteArray codec;
    QString problem = differs("in memory", codec, getCorrectUnicode(data, &codec), want.text);
    if (problem.isEmpty())
        problem = differs("in memory without CR", codec, decodeBookText(data, &codec), wantWithoutCr);
    if (problem.isEmpty()) {
        QString text;
        const QString unread = readAsBookFile(data, path, &text, &codec);
        if (!unread.isEmpty())
            return unread;
        problem = differs("from a file", codec, text, wantWithoutCr);
    }
    return problem.isEmpty() ? problem : problem + QStringLiteral(" on ") + hexOf(data);
}

// A few chapters as classical novels come, from the given characters; with
// latin, a sentence of ASCII in each paragraph.
QString novelText(const QString &characters, bool latin)
{
    QString text = QStringLiteral(u"石头新记\r\n\r\n");
    int pick = 0;
    for (int chapter = 1; chapter <= 4; ++chapter) {
        text += QStringLiteral(u"第%1回　一僧一道　说来话长\r\n").arg(QStringLiteral(u"一二三四").at(chapter - 1));
        for (int paragraph = 0; paragraph < 6; ++paragraph) {
            text += QStringLiteral(u"　　");
            for (int i = 0; i < 60; ++i) {
                pick = (pick * 7 + 3) % characters.size();
                text += characters.at(pick);
                if (i % 13 == 12)
                    text += QStringLiteral(u"，");
            }
            if (latin)
                text += QStringLiteral("Chapter %1, page 2. ").arg(chapter);
            text += QStringLiteral(u"。\r\n");
        }
    }
    return text;
}

const QString kHanzi = QStringLiteral(u"天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜");
// Characters whose GBK pair is also a valid two-byte UTF-8 sequence.
const QString kUtf8LikeInGbk = QStringLiteral(u"一说为也时要去之学小么然没只十前头同知些实全");

// The invalid sequences that stepping through data as the decoding does
// meets among those that begin before stop, each judged by Qt's codec.
qint64 invalidByWalking(const QByteArray &data, qint64 stop)
{
    const auto *b = reinterpret_cast<const uchar *>(data.constData());
    const qint64 n = data.size();
    qint64 invalid = 0;
    for (qint64 i = 0; i < stop;) {
        const uchar lead = b[i];
        const int length = lead < 0x80 ? 1 : lead < 0xC0 ? 0 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : lead < 0xF8 ? 4 : 0;
        QString character;
        if (length > 0 && i + length <= n && qtUtf8(data.mid(int(i), length), &character)) {
            i += length;
            continue;
        }
        ++invalid;
        ++i;
        for (int k = 1; k < length && i < n && (b[i] & 0xC0) == 0x80; ++k)
            ++i;
    }
    return invalid;
}

} // namespace

class TestTextDecoding : public QObject
{
    Q_OBJECT
private slots:
    void decodesEachEncoding_data();
    void decodesEachEncoding();
    void gbkTest_data();
    void gbkTest();
    void utf16Guesses_data();
    void utf16Guesses();
    void fallbackChain_data();
    void fallbackChain();
    void bookTextLosesOnlyCarriageReturns_data();
    void bookTextLosesOnlyCarriageReturns();
    void utf8DecoderAgreesWithQtOnEdgeSequences_data();
    void utf8DecoderAgreesWithQtOnEdgeSequences();
    void utf8DecoderAgreesWithQtOnEveryShortSequence();
    void pieceDecoderGivesWhatCodecGives_data();
    void pieceDecoderGivesWhatCodecGives();
    void gbkTableGivesWhatCodecGives();
    void utf8DecoderGivesSameResultInPieces_data();
    void utf8DecoderGivesSameResultInPieces();
    void decodingAgainstTheChain_data();
    void decodingAgainstTheChain();
    void rareInvalidUtf8Threshold_data();
    void rareInvalidUtf8Threshold();
    void tolerantUtf8GivesSameResultInPieces();
    void sameAsEarlierOnRandomData_data();
    void sameAsEarlierOnRandomData();
    void utf16OrderWeighedAsEarlier();
    void invalidUtf8CountedAsDecodingMeetsThem();
    void gb18030FourByteSequencesAsCodec();
    void unmarkedDecoderGivesSameResultInPieces();
    void big5Books_data();
    void big5Books();
    void big5DecoderGivesWhatConverterGives();

private:
    void expectAsEarlier(const QByteArray &data);

    QTemporaryDir m_dir;
};

void TestTextDecoding::expectAsEarlier(const QByteArray &data)
{
    QVERIFY(m_dir.isValid());
    const QString problem = differenceFromEarlier(data, m_dir.filePath(QStringLiteral("book.txt")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
}

void TestTextDecoding::decodesEachEncoding_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");

    const QByteArray utf16be = encode("UTF-16BE", kSample);
    const QByteArray utf16le = encode("UTF-16LE", kSample);
    const QByteArray utf32be = utf32(kSample, true);
    const QByteArray utf32le = utf32(kSample, false);
    QTest::newRow("utf8 without mark") << kSample.toUtf8() << kSample;
    QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBF") + kSample.toUtf8() << kSample;
    QTest::newRow("utf16be mark") << bytes({0xFE, 0xFF}) + utf16be << kSample;
    QTest::newRow("utf16le mark") << bytes({0xFF, 0xFE}) + utf16le << kSample;
    QTest::newRow("utf32be mark") << bytes({0x00, 0x00, 0xFE, 0xFF}) + utf32be << kSample;
    QTest::newRow("utf32le mark") << bytes({0xFF, 0xFE, 0x00, 0x00}) + utf32le << kSample;
    // The UTF-16LE mark followed by a character whose low byte is zero.
    QTest::newRow("utf16le mark then U+0100") << bytes({0xFF, 0xFE, 0x00, 0x01, 0x41, 0x00}) << QStringLiteral(u"\u0100A");
    const QString chinese = QStringLiteral(u"第一章　风起云涌，天下大乱。\n第二章");
    QTest::newRow("gbk") << encode("GBK", chinese) << chinese;
    QTest::newRow("utf16le without mark") << encode("UTF-16LE", chinese) << chinese;
    // Zero bytes at even indexes only: with a U+4E00 it would pass for UTF-16LE.
    const QString mixed = QStringLiteral(u"第A章B");
    QTest::newRow("utf16be without mark") << encode("UTF-16BE", mixed) << mixed;
    QTest::newRow("only a mark") << bytes({0xFF, 0xFE}) << QString();
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTextDecoding::decodesEachEncoding()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    const QByteArray before = data;
    QCOMPARE(getCorrectUnicode(data), expected);
    QCOMPARE(data, before);
    expectAsEarlier(data);
}

void TestTextDecoding::gbkTest_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("expected");

    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("one high byte") << bytes({0xB0}) << false;
    QTest::newRow("ascii only") << QByteArray("hello") << false;
    QTest::newRow("pair") << bytes({0xB0, 0xA1}) << true;
    QTest::newRow("lowest pair") << bytes({0x81, 0x40}) << true;
    QTest::newRow("highest pair") << bytes({0xFE, 0xFE}) << true;
    QTest::newRow("above highest") << bytes({0xFE, 0xFF}) << false;
    QTest::newRow("below lowest") << bytes({0x81, 0x3F}) << false;
    QTest::newRow("0x81 0xFF passes") << bytes({0x81, 0xFF}) << true;
    QTest::newRow("lead 0x80") << bytes({0x80, 0x41}) << false;
    QTest::newRow("lead 0xFF") << bytes({0xFF, 0x41}) << false;
    QTest::newRow("zero as single byte") << bytes({0xB0, 0xA1, 0x00, 0x41}) << false;
    QTest::newRow("zero after lead 0x82") << bytes({0x82, 0x00, 0x41}) << true;
    QTest::newRow("last byte never a lead") << bytes({0x41, 0x41, 0xFF}) << false;
    QTest::newRow("pair then lone last high byte") << bytes({0xB0, 0xA1, 0x41, 0xFF}) << true;
    QTest::newRow("zero as last byte not examined") << bytes({0xB0, 0xA1, 0x00}) << true;
}

void TestTextDecoding::gbkTest()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, expected);
    QCOMPARE(isGBK(data.constData(), data.size()), expected);
}

void TestTextDecoding::utf16Guesses_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<bool>("little");
    QTest::addColumn<bool>("big");

    QTest::newRow("empty") << QByteArray() << false << false;
    QTest::newRow("single zero") << bytes({0x00}) << false << true;
    QTest::newRow("zero at odd index") << bytes({0x41, 0x00, 0x42}) << true << false;
    QTest::newRow("zero at odd last index") << bytes({0x41, 0x42, 0x43, 0x00}) << false << false;
    QTest::newRow("zero at even last index") << bytes({0x41, 0x42, 0x00}) << false << true;
    QTest::newRow("zero at even index") << bytes({0x00, 0x41, 0x42, 0x43}) << false << true;
    QTest::newRow("no zero") << QByteArray("abcdef") << false << false;
}

void TestTextDecoding::utf16Guesses()
{
    QFETCH(QByteArray, data);
    QFETCH(bool, little);
    QFETCH(bool, big);
    QCOMPARE(guestUtf16le(data.constData(), data.size()), little);
    QCOMPARE(guestUtf16be(data.constData(), data.size()), big);
}

void TestTextDecoding::fallbackChain_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("codec");

    // Invalid UTF-8 in every row, so the byte tests decide.
    QTest::newRow("gbk") << bytes({0xD6, 0xD0, 0xCE, 0xC4}) << QByteArray("GBK");
    QTest::newRow("zero at odd index") << bytes({0xFF, 0x00, 0x41, 0x42}) << QByteArray("UTF-16LE");
    QTest::newRow("zero at even index only") << bytes({0xFF, 0x41, 0x00, 0x42, 0x43}) << QByteArray("UTF-16BE");
    QTest::newRow("high pairs outside gbk") << bytes({0xFF, 0xFF, 0x80, 0x80}) << QByteArray("GB18030");
    QTest::newRow("gbk pair with zero second byte") << bytes({0x82, 0x00, 0xC0}) << QByteArray("GBK");
}

void TestTextDecoding::fallbackChain()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, codec);
    QString asUtf8;
    QVERIFY(!qtUtf8(data, &asUtf8));
    QByteArray chosen;
    QCOMPARE(getCorrectUnicode(data, &chosen), wholeCodec(codec, data));
    QCOMPARE(chosen, codec);
    expectAsEarlier(data);
}

void TestTextDecoding::bookTextLosesOnlyCarriageReturns_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");

    const QString crlf = QStringLiteral(u"不是\r\n第一章\r\n\r\n结尾\r");
    const QString lf = QStringLiteral(u"不是\n第一章\n\n结尾");
    QTest::newRow("utf8") << crlf.toUtf8() << lf;
    // U+4E0D holds the byte 0x0D in its code unit.
    QTest::newRow("utf16le mark") << bytes({0xFF, 0xFE}) + encode("UTF-16LE", crlf) << lf;
    QTest::newRow("utf16le without mark") << encode("UTF-16LE", crlf) << lf;
    QTest::newRow("utf16be without mark") << encode("UTF-16BE", QStringLiteral(u"不是\r\n第A章\r\n\r\n结尾\r"))
                                          << QStringLiteral(u"不是\n第A章\n\n结尾");
    QTest::newRow("gbk") << encode("GBK", crlf) << lf;
}

void TestTextDecoding::bookTextLosesOnlyCarriageReturns()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    QCOMPARE(decodeBookText(data), expected);
    QString plain = getCorrectUnicode(data);
    QCOMPARE(plain.remove(QLatin1Char('\r')), expected);
    expectAsEarlier(data);
}

void TestTextDecoding::utf8DecoderAgreesWithQtOnEdgeSequences_data()
{
    QTest::addColumn<QByteArray>("data");

    QTest::newRow("mark twice") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBFx");
    QTest::newRow("mark in the middle") << QByteArray("x\xEF\xBB\xBFy");
    QTest::newRow("mark only") << QByteArray("\xEF\xBB\xBF");
    QTest::newRow("part of a mark") << QByteArray("\xEF\xBB");
    QTest::newRow("noncharacters") << QByteArray("\xEF\xBF\xBE\xEF\xBF\xBF\xEF\xB7\x90\xF4\x8F\xBF\xBF");
    QTest::newRow("surrogate") << QByteArray("a\xED\xA0\x80z");
    QTest::newRow("overlong slash") << QByteArray("\xC0\xAFz");
    QTest::newRow("overlong three") << QByteArray("\xE0\x80\x80z");
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80z");
    QTest::newRow("emoji") << QByteArray("\xF0\x9F\x98\x80");
    QTest::newRow("cut at the end") << QByteArray("\xE4\xB8\xAD\xE4\xB8");
    QTest::newRow("cut in the middle") << QByteArray("\xE4\xB8z\xE4\xB8\xAD");
    QTest::newRow("stray continuation") << QByteArray("ab\x80");
    QTest::newRow("zero bytes") << QByteArray("a\0b\0", 4);
    QTest::newRow("five byte form") << QByteArray("\xF8\x88\x80\x80\x80");
}

void TestTextDecoding::utf8DecoderAgreesWithQtOnEdgeSequences()
{
    QFETCH(QByteArray, data);
    QString expected;
    const bool valid = qtUtf8(data, &expected);
    QString got;
    QCOMPARE(Utf8Decoder::decode(data, false, &got), valid);
    if (valid)
        QCOMPARE(got, expected);
}

// Every 1- and 2-byte tail, and 3- and 4-byte sequences over the boundary
// values of their continuation bytes, each at the very end of the data and
// followed by more text.
void TestTextDecoding::utf8DecoderAgreesWithQtOnEveryShortSequence()
{
    const QByteArray boundaries("\x00\x41\x7F\x80\x8F\x90\x9F\xA0\xBF\xC0\xFF", 11);
    QList<QByteArray> sequences;
    for (int a = 0; a < 256; ++a) {
        sequences.append(QByteArray(1, char(a)));
        for (int b = 0; b < 256; ++b) {
            sequences.append(QByteArray(1, char(a)) + char(b));
            if (a < 0xC0)
                continue;
            for (const char c : boundaries) {
                sequences.append(QByteArray(1, char(a)) + char(b) + c);
                if (a < 0xF0)
                    continue;
                for (const char d : boundaries)
                    sequences.append(QByteArray(1, char(a)) + char(b) + c + d);
            }
        }
    }
    for (const QByteArray &sequence : qAsConst(sequences)) {
        for (const QByteArray &data : {QByteArray("ab") + sequence, QByteArray("ab") + sequence + "yz"}) {
            QString expected;
            const bool valid = qtUtf8(data, &expected);
            QString got;
            if (Utf8Decoder::decode(data, false, &got) != valid || (valid && got != expected))
                QFAIL(qPrintable(QStringLiteral("disagrees on %1").arg(QString::fromLatin1(data.toHex(' ')))));
            // Too short for an invalid sequence to be rare.
            QString tolerant;
            if (Utf8Decoder::decode(data, false, &tolerant, Utf8Decoder::Mode::Tolerant) != valid
                || (valid && tolerant != expected))
                QFAIL(qPrintable(QStringLiteral("tolerant disagrees on %1").arg(QString::fromLatin1(data.toHex(' ')))));
        }
    }
}

void TestTextDecoding::pieceDecoderGivesWhatCodecGives_data()
{
    QTest::addColumn<QByteArray>("codec");
    for (const char *name : {"UTF-16BE", "UTF-16LE", "UTF-32BE", "UTF-32LE", "GBK", "GB18030"})
        QTest::newRow(name) << QByteArray(name);
}

// Random bytes rich in marks, lead bytes, zeros and carriage returns, cut
// into random pieces, against the codec given all the data at once.
void TestTextDecoding::pieceDecoderGivesWhatCodecGives()
{
    QFETCH(QByteArray, codec);
    const QByteArray alphabet("\x00\x00\x0D\x0A\x41\x30\x39\x80\x81\x84\xB0\xA1\xD8\xDC\xFE\xFF\x10", 17);
    QRandomGenerator random(99);
    for (int round = 0; round < 3000; ++round) {
        QByteArray data;
        const int length = random.bounded(40);
        for (int i = 0; i < length; ++i)
            data += alphabet.at(random.bounded(alphabet.size()));
        const bool drop = round % 2 == 0;
        QString expected = wholeCodec(codec, data);
        if (drop)
            expected.remove(QLatin1Char('\r'));
        const QString got = PieceDecoder::decode(codec.constData(), data, drop, random.bounded(1, 6));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("differs on %1").arg(QString::fromLatin1(data.toHex(' ')))));
    }
}

// Every byte pair between ASCII neighbours, then random texts of pairs,
// ASCII and carriage returns: where the table decodes, it must give exactly
// what both codecs give, and it must decode ordinary Chinese text. Decoding
// the rest of data with either codec gives that codec's text everywhere.
void TestTextDecoding::gbkTableGivesWhatCodecGives()
{
    QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
    QList<QByteArray> samples;
    for (int lead = 0; lead < 256; ++lead) {
        for (int trail = 0; trail < 256; ++trail)
            samples.append(QByteArray("a") + char(lead) + char(trail) + "b\r\n");
    }
    QRandomGenerator random(5);
    for (int round = 0; round < 2000; ++round) {
        QByteArray data;
        for (int i = random.bounded(30); i > 0; --i) {
            if (random.bounded(3) == 0)
                data += "a\r\n"[random.bounded(3)];
            else
                data += char(random.bounded(0x81, 0xFF)) + QByteArray(1, char(random.bounded(0x40, 0xFF)));
        }
        samples.append(data);
    }
    int decoded = 0;
    for (const QByteArray &data : qAsConst(samples)) {
        for (const bool drop : {false, true}) {
            const auto asCodec = [&](QTextCodec *codec) {
                QString text = codec->toUnicode(data);
                return drop ? text.remove(QLatin1Char('\r')) : text;
            };
            for (QTextCodec *const codec : {gbk, gb18030}) {
                if (decodeRestAll(codec->name().constData(), data, drop) != asCodec(codec))
                    QFAIL(qPrintable(QStringLiteral("%1 differs on %2")
                                         .arg(QLatin1String(codec->name()), QString::fromLatin1(data.toHex(' ')))));
            }
            QString got;
            if (!GbkDecoder::decode(data, drop, &got))
                continue;
            ++decoded;
            if (got != asCodec(gbk) || got != asCodec(gb18030))
                QFAIL(qPrintable(QStringLiteral("differs on %1").arg(QString::fromLatin1(data.toHex(' ')))));
        }
    }
    QVERIFY(decoded > samples.size());
    const QString chinese = QStringLiteral(u"第一章　风起云涌，天下大乱。\r\n“走吧！”他说。");
    QString got;
    QVERIFY(GbkDecoder::decode(gbk->fromUnicode(chinese), true, &got));
    QCOMPARE(got, QString(chinese).remove(QLatin1Char('\r')));
}

void TestTextDecoding::utf8DecoderGivesSameResultInPieces_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::newRow("valid with every length") << QByteArray("\xEF\xBB\xBF" "a\xC3\xA9\r\n\xE4\xB8\xAD\xF0\x9F\x98\x80z\r");
    QTest::newRow("invalid in the middle") << QByteArray("abc\xE4\xB8\xAD\xE4\xB8z\xE4\xB8\xAD");
    QTest::newRow("cut at the end") << QByteArray("abc\xE4\xB8\xAD\xF0\x9F\x98");
    QTest::newRow("cannot be finished at the end") << QByteArray("abc\xE4\xB8\xAD\xED\xA0");
}

// Every split into two pieces, and pieces of one byte after the first three.
void TestTextDecoding::utf8DecoderGivesSameResultInPieces()
{
    QFETCH(QByteArray, data);
    QString whole;
    const bool valid = Utf8Decoder::decode(data, true, &whole);
    QString expected;
    QCOMPARE(valid, qtUtf8(data, &expected));
    if (valid)
        QCOMPARE(whole, expected.remove(QLatin1Char('\r')));

    QList<QList<int>> splits;
    for (int cut = 3; cut <= data.size(); ++cut)
        splits.append({cut, int(data.size()) - cut});
    QList<int> bytewise{3};
    for (int i = 3; i < data.size(); ++i)
        bytewise.append(1);
    splits.append(bytewise);
    for (const QList<int> &pieces : qAsConst(splits)) {
        Utf8Decoder decoder(true);
        decoder.reserve(2);
        int at = 0;
        bool ok = true;
        for (int i = 0; i < pieces.size() && ok; ++i) {
            ok = decoder.feed(data.constData() + at, pieces.at(i), i == pieces.size() - 1);
            at += pieces.at(i);
        }
        QCOMPARE(ok, valid);
        if (valid)
            QCOMPARE(decoder.takeText(), whole);
    }
}

void TestTextDecoding::decodingAgainstTheChain_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("expected");
    // Whether the chain as it stood gave the expected text too.
    QTest::addColumn<bool>("chainRight");

    const QString novel = novelText(kHanzi + kUtf8LikeInGbk, false);
    const QString latinNovel = novelText(kHanzi + kUtf8LikeInGbk, true);
    const QByteArray utf8 = novel.toUtf8();
    QTest::newRow("utf8 novel") << utf8 << novel << true;

    QByteArray stray = utf8;
    const int middle = utf8.indexOf(QStringLiteral(u"第三回").toUtf8());
    stray.insert(middle, '\x80');
    QString strayText = novel;
    strayText.insert(novel.indexOf(QStringLiteral(u"第三回")), QChar::ReplacementCharacter);
    QTest::newRow("utf8 novel with a stray byte") << stray << strayText << false;

    // A cut character, an overlong form, a surrogate, a byte that begins
    // nothing and a GBK pair (two sequences), each before a heading.
    QByteArray mixed = utf8;
    QString mixedText = novel;
    const QByteArray bad[] = {QByteArray("\xE4\xB8"), QByteArray("\xC0\xAF"), QByteArray("\xED\xA0\x80"),
                              QByteArray("\xF8"), QByteArray("\xD6\xD0")};
    for (int i = 4; i >= 1; --i) {
        const QString heading = QStringLiteral(u"第%1回").arg(QStringLiteral(u"一二三四").at(i - 1));
        mixed.insert(mixed.indexOf(heading.toUtf8()), bad[i - 1] + (i == 4 ? bad[4] : QByteArray()));
        mixedText.insert(mixedText.indexOf(heading), QString(i == 4 ? 3 : 1, QChar::ReplacementCharacter));
    }
    QTest::newRow("utf8 novel with a few kinds of bad bytes") << mixed << mixedText << false;

    // A short note with a stray byte stays UTF-8; the chain read it as GB18030.
    const QByteArray shortBad = QStringLiteral(u"第一回　风起").toUtf8() + '\x80';
    QTest::newRow("short utf8 with a bad byte")
        << shortBad << QStringLiteral(u"第一回　风起\uFFFD") << false;
    // Too many invalid sequences for its few characters: not UTF-8.
    const QByteArray shortWorse = QStringLiteral(u"第一回").toUtf8() + '\x80' + QStringLiteral(u"风起").toUtf8() + '\x80';
    QTest::newRow("short utf8 with two bad bytes")
        << shortWorse << QTextCodec::codecForName("GBK")->toUnicode(shortWorse) << true;

    QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    QTest::newRow("gbk novel") << gbk->fromUnicode(latinNovel) << latinNovel << true;
    const QString gbkRuns = novelText(kUtf8LikeInGbk, false);
    QTest::newRow("gbk novel full of valid utf8 runs") << gbk->fromUnicode(gbkRuns) << gbkRuns << true;
    const QString rare = novel + QStringLiteral(u"𠀀𪚥䶮€\r\n");
    QTest::newRow("gb18030 novel") << QTextCodec::codecForName("GB18030")->fromUnicode(novel) << novel << true;
    // Four-byte sequences pass the GBK test, which looks at pairs only.
    QTest::newRow("gb18030 novel with rare characters")
        << QTextCodec::codecForName("GB18030")->fromUnicode(rare) << rare << false;

    QTest::newRow("utf16le novel") << encode("UTF-16LE", latinNovel) << latinNovel << true;
    QTest::newRow("utf16le novel without ascii") << encode("UTF-16LE", novel) << novel << true;
    const QString chineseOnly = QString(novel).remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    QTest::newRow("utf16le without a zero at odd places")
        << encode("UTF-16LE", chineseOnly) << chineseOnly << false;
    const QString english = QStringLiteral(u"Chapter 1\r\n\r\n  It was a dark night at the Café.\r\n");
    QTest::newRow("utf16le english") << encode("UTF-16LE", english) << english << true;
    QTest::newRow("utf16be english") << encode("UTF-16BE", english) << english << true;
    QTest::newRow("utf16be novel") << encode("UTF-16BE", latinNovel) << latinNovel << false;
    QTest::newRow("utf16be novel without ascii") << encode("UTF-16BE", chineseOnly) << chineseOnly << false;
}

void TestTextDecoding::decodingAgainstTheChain()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, expected);
    QFETCH(bool, chainRight);

    QString asUtf8;
    if (QTest::currentDataTag() == QByteArray("gbk novel full of valid utf8 runs")) {
        QVERIFY(qtUtf8(QTextCodec::codecForName("GBK")->fromUnicode(kUtf8LikeInGbk), &asUtf8));
        QVERIFY(!qtUtf8(data, &asUtf8));
    }
    QVERIFY(getCorrectUnicode(data) == expected);
    QCOMPARE(chainDecoding(data) == expected, chainRight);
    QCOMPARE(decodeBookText(data), QString(expected).remove(QLatin1Char('\r')));
    expectAsEarlier(data);
}

void TestTextDecoding::rareInvalidUtf8Threshold_data()
{
    QTest::addColumn<int>("valid");
    QTest::addColumn<int>("invalid");
    QTest::addColumn<bool>("utf8");

    const int ratio = int(Utf8Decoder::ValidPerInvalid);
    const int few = int(Utf8Decoder::ValidPerFewInvalid);
    QTest::newRow("enough for one") << ratio << 1 << true;
    QTest::newRow("enough for one in a short text") << few << 1 << true;
    QTest::newRow("one short for one in a short text") << few - 1 << 1 << false;
    QTest::newRow("enough for two in a short text") << 2 * few << 2 << true;
    QTest::newRow("one short for two in a short text") << 2 * few - 1 << 2 << false;
    QTest::newRow("one short for three") << 3 * ratio - 1 << 3 << false;
    QTest::newRow("enough for three") << 3 * ratio << 3 << true;
    QTest::newRow("enough for ten") << 10 * ratio << 10 << true;
    QTest::newRow("one too many invalid") << 10 * ratio << 11 << false;
    QTest::newRow("no multi-byte at all") << 0 << 1 << false;
}

// Valid characters of two, three and four bytes, and the invalid sequences
// spread among them.
void TestTextDecoding::rareInvalidUtf8Threshold()
{
    QFETCH(int, valid);
    QFETCH(int, invalid);
    QFETCH(bool, utf8);

    const QString characters = QStringLiteral(u"é中😀文");
    QString text = QStringLiteral("ab");
    QString expected = text;
    QByteArray data = text.toUtf8();
    int placed = 0;
    for (int i = 0, c = 0; c < valid || placed < invalid; ++i) {
        if (placed < invalid && (valid == 0 || i % (valid / invalid + 1) == 0)) {
            data += '\xBF';
            expected += QChar::ReplacementCharacter;
            ++placed;
        }
        if (c < valid) {
            const QString character = characters.mid(c % 4 == 2 ? 2 : c % 4 == 3 ? 4 : c % 4, c % 4 == 2 ? 2 : 1);
            data += character.toUtf8() + 'x';
            expected += character + 'x';
            ++c;
        }
    }
    QString got;
    QCOMPARE(Utf8Decoder::decode(data, false, &got, Utf8Decoder::Mode::Tolerant), utf8);
    if (utf8)
        QCOMPARE(got, expected);
    QCOMPARE(getCorrectUnicode(data) == expected, utf8);
    expectAsEarlier(data);
}

// Bad bytes at the start, inside a piece, across piece ends and at the very
// end, fed in every split into two pieces and byte by byte.
void TestTextDecoding::tolerantUtf8GivesSameResultInPieces()
{
    const QByteArray unit = QStringLiteral(u"文\r").toUtf8();
    const auto units = [&unit](int count) { return unit.repeated(count); };
    // The cut character at the very end is left out, as the codec does.
    const QByteArray data = "\x80" + units(150) + "\xE4\xB8" + units(150) + "\xF0\x9F" + units(1)
                            + "\xED\xA0\x80" + units(299) + "\xE4\xB8";
    QString whole;
    QVERIFY(Utf8Decoder::decode(data, true, &whole, Utf8Decoder::Mode::Tolerant));
    const QString text = QStringLiteral(u"文");
    const QString bad(QChar::ReplacementCharacter);
    QCOMPARE(whole, bad + text.repeated(150) + bad + text.repeated(150) + bad + text + bad + text.repeated(299));

    QList<QList<int>> splits;
    for (int cut = 3; cut <= data.size(); ++cut)
        splits.append({cut, int(data.size()) - cut});
    QList<int> bytewise{3};
    for (int i = 3; i < data.size(); ++i)
        bytewise.append(1);
    splits.append(bytewise);
    for (const QList<int> &pieces : qAsConst(splits)) {
        Utf8Decoder decoder(true, Utf8Decoder::Mode::Tolerant);
        QVERIFY(decoder.reserve(data.size()));
        int at = 0;
        for (int i = 0; i < pieces.size(); ++i) {
            QVERIFY(decoder.feed(data.constData() + at, pieces.at(i), i == pieces.size() - 1));
            at += pieces.at(i);
        }
        QCOMPARE(decoder.takeText(), whole);
    }
}

namespace {

QByteArray randomBytes(QRandomGenerator &random, int length, const QByteArray &alphabet)
{
    QByteArray out;
    for (int i = 0; i < length; ++i)
        out += alphabet.at(random.bounded(alphabet.size()));
    return out;
}

// Text of the given length from a pool that mixes common characters,
// punctuation, ASCII, line breaks and (where the pool has them) rare ones.
QString randomText(QRandomGenerator &random, int length, const QString &pool)
{
    QString text;
    while (text.size() < length) {
        const int at = random.bounded(pool.size());
        // Keep surrogate pairs whole.
        if (pool.at(at).isHighSurrogate() && at + 1 < pool.size())
            text += pool.mid(at, 2);
        else if (!pool.at(at).isLowSurrogate())
            text += pool.at(at);
    }
    return text;
}

const QString kCommonPool = kHanzi + kUtf8LikeInGbk + QStringLiteral(u"，。！？“”——……　\r\n\r\nabc 12 不");

void insertAt(QByteArray &data, int at, const QByteArray &what)
{
    data.insert(std::max(0, std::min(at, int(data.size()))), what);
}

// A place where a pair or an ASCII byte begins in GBK data, at or before at.
int gbkBoundaryBefore(const QByteArray &data, int at)
{
    int i = 0;
    int boundary = 0;
    while (i < data.size() && i <= at) {
        boundary = i;
        i += uchar(data.at(i)) >= 0x80 ? 2 : 1;
    }
    return boundary;
}

} // namespace

void TestTextDecoding::sameAsEarlierOnRandomData_data()
{
    QTest::addColumn<QList<QByteArray>>("inputs");
    QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
    const QByteArray alphabet("\x00\x00\x0D\x0A\x41\x30\x39\x80\x81\x84\xA1\xA2\xE3\xB0\xD6\xD8\xDC"
                              "\xE4\xB8\xAD\xFE\x50\xFF\x7F",
                              24);
    const QList<QByteArray> marks{bytes({0xFF, 0xFE}), bytes({0xFE, 0xFF}), bytes({0xEF, 0xBB, 0xBF}),
                                  bytes({0xFF, 0xFE, 0x00, 0x00}), bytes({0x00, 0x00, 0xFE, 0xFF})};
    // Pairs the two codecs read differently, a four-byte sequence, and
    // bytes no GBK text holds.
    const QList<QByteArray> oddInGbk{bytes({0xA2, 0xE3}), bytes({0xFE, 0x50}), bytes({0xA8, 0xBC}),
                                     bytes({0x81, 0x30, 0x81, 0x30}), bytes({0x95, 0x32, 0x82, 0x36}),
                                     bytes({0x00}), bytes({0x80}), bytes({0xFF}), bytes({0x81, 0x7F}),
                                     bytes({0x82, 0x00}), bytes({0x0D}), bytes({0x81, 0x30})};

    QRandomGenerator random(18);
    QList<QByteArray> inputs;
    for (int i = 0; i < 2000; ++i)
        inputs.append(randomBytes(random, random.bounded(48), alphabet));
    QTest::newRow("random bytes") << inputs;

    inputs.clear();
    for (int i = 0; i < 1000; ++i)
        inputs.append(marks.at(random.bounded(marks.size())) + randomBytes(random, random.bounded(24), alphabet));
    QTest::newRow("random bytes after a mark") << inputs;

    inputs.clear();
    for (int i = 0; i < 300; ++i) {
        QByteArray data = gbk->fromUnicode(randomText(random, random.bounded(1, 1500), kCommonPool));
        for (int n = random.bounded(4); n > 0; --n)
            insertAt(data, gbkBoundaryBefore(data, random.bounded(data.size() + 1)),
                     oddInGbk.at(random.bounded(oddInGbk.size())));
        inputs.append(data);
    }
    QTest::newRow("gbk with sprinkled odd bytes") << inputs;

    inputs.clear();
    for (int i = 0; i < 300; ++i) {
        QByteArray data = gbk->fromUnicode(randomText(random, random.bounded(1, 200), kCommonPool));
        // Cut anywhere, a lone lead byte or part of a four-byte sequence
        // at the end.
        const QList<QByteArray> tails{QByteArray(), bytes({0xB0}), bytes({0x81, 0x30}), bytes({0x81, 0x30, 0x81}),
                                      bytes({0xA2})};
        data = data.left(random.bounded(1, data.size() + 1)) + tails.at(random.bounded(tails.size()));
        inputs.append(data);
    }
    QTest::newRow("gbk cut at the end") << inputs;

    inputs.clear();
    const QString rarePool = kCommonPool + QStringLiteral(u"𠀀𪚥䶮€ḿ⺁㑳") + QChar(0xE76C) + QChar(0xE815);
    for (int i = 0; i < 200; ++i) {
        const bool big = i % 2 == 0;
        QByteArray data = encode(big ? "UTF-16BE" : "UTF-16LE", randomText(random, random.bounded(1, 800), rarePool));
        if (random.bounded(2) == 0)
            data.prepend(big ? bytes({0xFE, 0xFF}) : bytes({0xFF, 0xFE}));
        if (random.bounded(3) == 0)
            data.chop(1);
        inputs.append(data);
    }
    QTest::newRow("utf16 both orders, with and without a mark, odd lengths") << inputs;

    // Longer than the first piece read, which alone refuses them as UTF-8.
    inputs.clear();
    const QString longText = randomText(random, 2300000, rarePool);
    inputs.append(encode("UTF-16LE", longText));
    inputs.append(encode("UTF-16BE", longText).left((5 << 20) + 1));
    QTest::newRow("utf16 without a mark, several mebibytes") << inputs;

    // Long enough to cross the mebibyte pieces a file is read in, with the
    // GB18030 four-byte sequences only near the end, after pairs the two
    // codecs read differently.
    inputs.clear();
    const QByteArray common = gb18030->fromUnicode(randomText(random, 600000, kCommonPool));
    for (int i = 0; i < 4; ++i) {
        QByteArray data = common;
        if (i % 2 == 0)
            insertAt(data, gbkBoundaryBefore(data, 1000 * (i + 1)), bytes({0xFE, 0x50}));
        if (i >= 2)
            insertAt(data, gbkBoundaryBefore(data, (1 << 20) - 1), bytes({0xA2, 0xE3}));
        insertAt(data, gbkBoundaryBefore(data, data.size() - 500 * (i + 1)), gb18030->fromUnicode(QStringLiteral(u"𠀀䶮")));
        inputs.append(data);
    }
    inputs.append(common + gb18030->fromUnicode(QStringLiteral(u"𪚥")).left(3));
    inputs.append(common + gb18030->fromUnicode(QStringLiteral(u"𪚥")));
    QTest::newRow("gb18030 with four-byte sequences only late") << inputs;

    // Late in a long GBK book, bytes the GBK test refuses: the chain then
    // weighs the whole data, not the part after the plain bytes.
    inputs.clear();
    for (const QByteArray &late : {bytes({0x00}), bytes({0x41, 0x00}), bytes({0x80}), bytes({0xFF, 0xFE}),
                                   bytes({0xFE, 0x50, 0x00}), bytes({0x81, 0x30, 0x81, 0x30, 0x80})}) {
        QByteArray data = common;
        insertAt(data, gbkBoundaryBefore(data, data.size() - 700), late);
        inputs.append(data);
        inputs.append(common + late);
    }
    QTest::newRow("late bytes the gbk test refuses") << inputs;

    // A rare bad byte in long UTF-8 text, around the mebibyte boundary and
    // elsewhere; too many of them make it GBK or GB18030 instead.
    inputs.clear();
    const QByteArray utf8 = randomText(random, 400000, kCommonPool).toUtf8();
    for (const int at : {0, 1, 2, (1 << 20) - 2, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, int(utf8.size()) - 1}) {
        QByteArray data = utf8;
        data.insert(at, random.bounded(2) == 0 ? bytes({0x80}) : bytes({0xE4, 0xB8}));
        inputs.append(data);
    }
    QByteArray spoilt = utf8.left(60000);
    for (int at = 10; at < spoilt.size(); at += 150)
        spoilt[at] = char(0xFF);
    inputs.append(spoilt);
    inputs.append(utf8.left(60000) + gbk->fromUnicode(QStringLiteral(u"第一章")).repeated(2000));
    QTest::newRow("utf8 with rare bad bytes") << inputs;
}

// The chosen codec and the text, against the earlier decoding.
void TestTextDecoding::sameAsEarlierOnRandomData()
{
    QFETCH(QList<QByteArray>, inputs);
    for (const QByteArray &data : qAsConst(inputs)) {
        expectAsEarlier(data);
        if (QTest::currentTestFailed())
            return;
    }
}

// GBK text cut into pieces at random places, pairs and four-byte sequences
// across the cuts among them: fed piece by piece until the decoder refuses
// one, then finished with the whole data, it gives what the whole data
// gives at once.
void TestTextDecoding::unmarkedDecoderGivesSameResultInPieces()
{
    QTextCodec *const gbk = QTextCodec::codecForName("GBK");
    const QList<QByteArray> odd{bytes({0xFE, 0x50}), bytes({0x81, 0x30, 0x81, 0x30}), bytes({0x00}),
                                bytes({0x80}), bytes({0x82, 0x00}), bytes({0x41, 0x00})};
    QRandomGenerator random(1818);
    int refused = 0;
    int taken = 0;
    for (int round = 0; round < 600; ++round) {
        QByteArray data = gbk->fromUnicode(randomText(random, random.bounded(1, 300), kCommonPool));
        if (round % 3 != 0)
            insertAt(data, gbkBoundaryBefore(data, random.bounded(data.size() + 1)), odd.at(random.bounded(odd.size())));
        for (const bool drop : {false, true}) {
            QByteArray wholeCodec;
            const QString whole = decodeUnmarkedNonUtf8(data, drop, &wholeCodec);
            UnmarkedDecoder decoder(drop);
            int at = 0;
            bool plain = true;
            while (plain) {
                const int size = std::min(int(data.size()) - at, random.bounded(1, 8));
                const bool last = at + size == data.size();
                plain = decoder.feed(data.constData() + at, size, last);
                at += size;
                if (last)
                    break;
            }
            const QString text = plain ? decoder.takeText() : decoder.finish(data.constData(), data.size());
            plain ? ++taken : ++refused;
            if (text != whole || decoder.codec() != wholeCodec)
                QFAIL(qPrintable(QStringLiteral("differs (%1, whole %2) on %3")
                                     .arg(QLatin1String(decoder.codec()), QLatin1String(wholeCodec), hexOf(data))));
        }
    }
    // Both ways were taken often.
    QVERIFY(taken > 200);
    QVERIFY(refused > 200);
}

void TestTextDecoding::big5Books_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("text");

    const QString traditional = sceneNovel(kTraditionalScene, 12, QStringLiteral("\n"));
    QTest::newRow("big5 novel") << encode("Big5", traditional) << QByteArray("Big5") << traditional;
    // Over 400 KB, sampled in windows, with CR LF line breaks.
    const QString longTraditional = sceneNovel(kTraditionalScene, 600, QStringLiteral("\r\n"));
    QTest::newRow("long big5 novel") << encode("Big5", longTraditional) << QByteArray("Big5") << longTraditional;
    QString english;
    for (int i = 0; i < 40; ++i) {
        english += QStringLiteral("Chapter %1. The road ran north along the river for many miles.\n").arg(i);
        if (i % 8 == 0)
            english += kTraditionalScene.left(30) + QStringLiteral("\n");
    }
    QTest::newRow("big5 among english lines") << encode("Big5", english) << QByteArray("Big5") << english;

    // What the chain chooses stays.
    const QString simplified = sceneNovel(kSimplifiedScene, 12, QStringLiteral("\n"));
    QTest::newRow("gbk simplified novel") << encode("GBK", simplified) << QByteArray("GBK") << simplified;
    const QString longSimplified = sceneNovel(kSimplifiedScene, 600, QStringLiteral("\r\n"));
    QTest::newRow("long gbk simplified novel") << encode("GBK", longSimplified) << QByteArray("GBK") << longSimplified;
    QTest::newRow("gbk traditional novel") << encode("GBK", traditional) << QByteArray("GBK") << traditional;
    const QString rare = simplified + QStringLiteral(u"𠀀䶮\n");
    QTest::newRow("gb18030 novel") << encode("GB18030", rare) << QByteArray("GB18030") << rare;
    // Too little to tell: the chain's GBK reading stays.
    const QByteArray few = encode("Big5", kTraditionalScene.left(8));
    QTest::newRow("a few big5 characters") << few << QByteArray("GBK") << QTextCodec::codecForName("GBK")->toUnicode(few);
    // Pairs of the Big5 range without the frequencies of real text.
    QByteArray pairs;
    QRandomGenerator random(19);
    for (int i = 0; i < 20000; ++i)
        pairs += char(random.bounded(0xA4, 0xF4)) + QByteArray(1, char(random.bounded(0x40, 0x7F)));
    QTest::newRow("big5 range pairs that are no text")
        << pairs << QByteArray("GBK") << QTextCodec::codecForName("GBK")->toUnicode(pairs);
}

// In memory and read from a book file.
void TestTextDecoding::big5Books()
{
    QFETCH(QByteArray, data);
    QFETCH(QByteArray, codec);
    QFETCH(QString, text);

    QByteArray chosen;
    QVERIFY(getCorrectUnicode(data, &chosen) == text);
    QCOMPARE(chosen, codec);
    QVERIFY(decodeBookText(data, &chosen) == QString(text).remove(QLatin1Char('\r')));
    QCOMPARE(chosen, codec);

    QString read;
    const QString problem = readAsBookFile(data, m_dir.filePath(QStringLiteral("big5.txt")), &read, &chosen);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(read == QString(text).remove(QLatin1Char('\r')));
    QCOMPARE(chosen, codec);
}

// Random bytes rich in Big5 lead and trail bytes, Hong Kong pairs, and
// bytes Big5 has no use for, alone and inside a novel: the
// table where it knows the answer and the converter from where it does not
// give exactly the converter's text.
void TestTextDecoding::big5DecoderGivesWhatConverterGives()
{
    const QByteArray alphabet("\x00\x0D\x0A\x41\x5C\x80\x81\x87\x88\x62\xA1\xA4\x40\xB2\xC4\xC6\xC8\xF9\xFE"
                              "\x7E\x7F\xFF",
                              22);
    const QByteArray novel = encode("Big5", sceneNovel(kTraditionalScene, 3, QStringLiteral("\r\n")));
    QRandomGenerator random(1919);
    QList<QByteArray> inputs;
    for (int round = 0; round < 3000; ++round)
        inputs.append(randomBytes(random, random.bounded(40), alphabet));
    for (int round = 0; round < 50; ++round) {
        QByteArray data = novel;
        data.insert(random.bounded(data.size() + 1), randomBytes(random, random.bounded(1, 4), alphabet));
        inputs.append(data);
    }
    inputs.append(novel + bytes({0x88, 0x62}) + novel);
    for (const QByteArray &data : qAsConst(inputs)) {
        for (const bool drop : {false, true}) {
            QString expected = icuBig5Hkscs(data);
            if (drop)
                expected.remove(QLatin1Char('\r'));
            if (Big5Decoder::decode(data.constData(), data.size(), drop) != expected)
                QFAIL(qPrintable(QStringLiteral("differs on %1").arg(hexOf(data))));
        }
    }
}

// The order of unmarked UTF-16 is weighed eight pairs at a time where the
// processor allows: on bytes built to sit near every edge of the weighing
// (zero bytes, the ends of the Chinese ranges, near ties between the orders,
// odd lengths, many blocks, blocks cut anywhere) it must answer as the
// pair-by-pair weighing.
void TestTextDecoding::utf16OrderWeighedAsEarlier()
{
    const QByteArray edges = bytes({0x00, 0x00, 0x01, 0x2F, 0x30, 0x31, 0x3F, 0x40, 0x4D, 0x4E, 0x4F,
                                    0x80, 0x9F, 0xA0, 0xEF, 0xF0, 0xFE, 0xFF, 0x0A, 0x0D, 0x20});
    QRandomGenerator random(61);
    int littleAnswers = 0;
    int cases = 0;
    for (int round = 0; round < 400; ++round) {
        const int length = round % 4 == 0 ? random.bounded(1, 64) : random.bounded(1, 60000);
        QByteArray data(length, Qt::Uninitialized);
        // Mostly edge bytes, some runs of plain Chinese in one order or the
        // other, so that both orders win now and then and ties happen.
        const int lean = random.bounded(3);
        for (int i = 0; i < length; ++i) {
            if (lean != 2 && random.bounded(4) == 0 && i + 1 < length) {
                const char low = char(random.bounded(1, 256));
                const char high = char(random.bounded(0x4E, 0xA0));
                data[i] = lean == 0 ? low : high;
                data[i + 1] = lean == 0 ? high : low;
                ++i;
            } else {
                data[i] = edges.at(random.bounded(edges.size()));
            }
        }
        const bool expected = earlier::littleEndian(data.constData(), data.size());
        littleAnswers += expected ? 1 : 0;
        ++cases;
        QVERIFY2(littleEndianUtf16(data.constData(), data.size()) == expected,
                 qPrintable(QStringLiteral("round %1, %2 bytes").arg(round).arg(length)));
        // The same bytes from an odd start: every pair straddles the lanes
        // differently.
        if (length > 1) {
            const bool shifted = earlier::littleEndian(data.constData() + 1, data.size() - 1);
            QCOMPARE(littleEndianUtf16(data.constData() + 1, data.size() - 1), shifted);
        }
    }
    // Both answers came up, so the comparison above weighed something.
    QVERIFY(littleAnswers > cases / 10);
    QVERIFY(littleAnswers < cases - cases / 10);

    // After the first block of 4096 pairs little leads by 1024, and 1024
    // pairs are left: they can just cancel the lead, so the whole book must
    // be weighed. All of them favour big, the tie leaves the answer to the
    // zero bytes, and there are none: big. With one pair less left, little.
    const QByteArray forLittle = bytes({0x01, 0x4E});
    const QByteArray forBig = bytes({0x4E, 0x01});
    const QByteArray firstBlock = forLittle.repeated(2560) + forBig.repeated(1536);
    for (const int left : {1024, 1023}) {
        const QByteArray book = firstBlock + forBig.repeated(left);
        QCOMPARE(earlier::littleEndian(book.constData(), book.size()), left != 1024);
        QCOMPARE(littleEndianUtf16(book.constData(), book.size()), left != 1024);
    }
}

// The count without decoding against a walk through the sequences, on
// bytes that UTF-8's edge cases are made of and on Chinese text in the
// encodings it must refuse; and the refusal against the decoding itself,
// which must fail where the count says it will.
void TestTextDecoding::invalidUtf8CountedAsDecodingMeetsThem()
{
    const QByteArray alphabet("a\n\x80\x8F\x90\x9F\xA0\xBF\xC0\xC1\xC2\xDF\xE0\xE4\xED\xEF\xF0\xF1"
                              "\xF4\xF5\xF7\xF8\xFF\xB8\xAD",
                              25);
    QRandomGenerator random(118);
    QList<QByteArray> inputs;
    for (int i = 0; i < 3000; ++i)
        inputs.append(randomBytes(random, random.bounded(80), alphabet));
    const QString text = randomText(random, 40000, kCommonPool + QStringLiteral(u"𠀀䶮é"));
    for (const char *codec : {"GBK", "GB18030", "UTF-16LE", "UTF-16BE", "UTF-8", "Big5"})
        inputs.append(encode(codec, text));

    for (const QByteArray &data : qAsConst(inputs)) {
        const qint64 invalid = InvalidUtf8::count(data.constData(), data.size());
        QCOMPARE(invalid, invalidByWalking(data, std::max(0, int(data.size()) - 3)));
        if (invalid == 0) {
            QVERIFY(!InvalidUtf8::refuses(data.constData(), data.size(), 0));
            continue;
        }
        // Files of the sizes at which these many are one too many, and just
        // not enough; a short file takes a few at any size.
        if (invalid <= Utf8Decoder::FewInvalid) {
            QVERIFY(!InvalidUtf8::refuses(data.constData(), data.size(), 0));
            continue;
        }
        const qint64 tooMany = invalid * Utf8Decoder::ValidPerInvalid * 2 - 1;
        const qint64 justEnough = tooMany + 1;
        QVERIFY2(InvalidUtf8::refuses(data.constData(), data.size(), tooMany), qPrintable(hexOf(data)));
        QVERIFY2(!InvalidUtf8::refuses(data.constData(), data.size(), justEnough), qPrintable(hexOf(data)));
        Utf8Decoder decoder(false, Utf8Decoder::Mode::Tolerant);
        QVERIFY(decoder.reserve(tooMany));
        QVERIFY2(!decoder.feed(data.constData(), data.size(), true), qPrintable(hexOf(data)));
    }
}

// Every four-byte sequence up to U+10FFFF and some past either end of each
// range, between ASCII, line ends and pairs, decoded by the tables as the
// codec decodes the whole data.
void TestTextDecoding::gb18030FourByteSequencesAsCodec()
{
    QTextCodec *const gb18030 = QTextCodec::codecForName("GB18030");
    const auto sequenceAt = [](int place) {
        QByteArray sequence(4, Qt::Uninitialized);
        sequence[3] = char(0x30 + place % 10);
        sequence[2] = char(0x81 + place / 10 % 126);
        sequence[1] = char(0x30 + place / 1260 % 10);
        sequence[0] = char(0x81 + place / 12600);
        return sequence;
    };
    const QList<QByteArray> between{QByteArray(), "a", "\r\n", bytes({0xB0, 0xA1}), bytes({0xA2, 0xE3})};
    // Up to U+FFFF, from U+10000 to U+10FFFF, each decoded apart from the
    // sequences just past their ends and the very last one, which the codec
    // decodes after the first of them.
    const int above = 189000;
    const QList<QPair<int, int>> ranges{{0, 39420},
                                        {above, above + 0x100000},
                                        {39420, 39420 + 500},
                                        {above - 500, above},
                                        {above + 0x100000, above + 0x100000 + 500},
                                        {126 * 10 * 126 * 10 - 1, 126 * 10 * 126 * 10}};
    for (const auto &range : ranges) {
        QByteArray data;
        for (int place = range.first; place < range.second; ++place)
            data += sequenceAt(place) + between.at(place % between.size());
        for (const bool drop : {false, true}) {
            const QString text = decodeRestAll("GB18030", data, drop);
            QString expected = gb18030->toUnicode(data);
            if (drop)
                expected.remove(QLatin1Char('\r'));
            if (text != expected) {
                int at = 0;
                while (at < text.size() && at < expected.size() && text.at(at) == expected.at(at))
                    ++at;
                QFAIL(qPrintable(QStringLiteral("from place %1: differs at unit %2 of %3")
                                     .arg(range.first)
                                     .arg(at)
                                     .arg(expected.size())));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestTextDecoding)
#include "tst_textdecoding.moc"
