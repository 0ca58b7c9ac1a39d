#include "engine/characteradvances.h"
#include "engine/chunkwidths.h"
#include "generatedbook.h"
#include "novelscenes.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

namespace {

struct FontCase
{
    const char *family;
    int pixelSize;
    int letterSpacing;
};

// DejaVu Sans joins "ffi" and "fl" into ligatures; Qt turns ligatures off
// when letters are spaced, so the spaced rows show the split glyphs.
const FontCase Fonts[] = {
    {"WenQuanYi Micro Hei", 16, 0},
    {"WenQuanYi Micro Hei", 13, 2},
    {"WenQuanYi Micro Hei Mono", 15, -1},
    {"DejaVu Sans", 15, 0},
    {"DejaVu Sans", 17, 1},
};

struct TextCase
{
    const char *name;
    const char16_t *text;
};

const TextCase Texts[] = {
    {"kerning pairs", u"AVAWAY To. Tj Yo LT"},
    {"ligatures", u"office affine flow ffl fi"},
    {"combining marks", u"e\u0301a\u0308\u0323 \u4e00\u0301\u0301x"},
    {"surrogate pairs", u"\U00020000\U0001F600a\U0001F44D\U0001F3FD\U00020001"},
    {"tabs", u"a\tb\t\tc \u4e00\t\u4e8c\tW"},
    {"length separator", u"ab\u4e00\u009ccd\u009cef"},
    {"zero width", u"x\u200by\u200cz\u200dw\ufeffv\u00adu\u2060t"},
    {"emoji joiner",
     u"a\U0001F468\u200d\U0001F469\u200d\U0001F467b\u200d\U0001F600 "
     u"V\u0308\u0323\u200d\U0001F44D\U0001F3FD\u4e00\u0301\u200d\U0001F44D"},
    {"mixed scripts",
     u"\u5929\u5730abc\uff0c\u0395\u03bb\u03bb\u03b7\u03bd\u0438\u043a\u0430 "
     u"\u0e44\u0e17\u0e22\u0e01\u0e34 \u0915\u094d\u0937\u0924\u094d\u0930 \u3002"},
    {"right to left", u"abc \u05e9\u05dc\u05d5\u05dd 12 \u0645\u0631\u062d\u0628\u0627 def"},
    {"line separator", u"ab\u2028cd\u2029ef"},
    {"line feed", u"ab\ncd\n\n\u4e00"},
    {"controls", u"a\u0001b\u0085c\ufffcd"},
    {"chinese among words",
     u"\u3000\u3000\u5929\u5730 iPhone\uff0c2026\u5e74\u201cok\u201d\u3002\u304b\u3099\u4e00\u302a\u4e8c Qt\n\u9ec4"},
};

// Runs of characters whose shaping most often disagrees with the cursor
// positions of a line: ligature letters, marks, joiners, pairs, tabs.
QString randomText(QRandomGenerator &random)
{
    static const QStringList pieces = {
        QStringLiteral("f"), QStringLiteral("i"), QStringLiteral("l"), QStringLiteral("A"),
        QStringLiteral("V"), QStringLiteral(" "), QStringLiteral("\t"), QStringLiteral("\n"),
        QString(QChar(0x00ad)), QString(QChar(0x200b)), QString(QChar(0x200d)),
        QString(QChar(0x0301)), QString(QChar(0x4e00)), QString(QChar(0x3002)),
        QString(QChar(0xfffc)), QString(QChar(0x0915)) + QChar(0x094d) + QChar(0x0937),
        QString::fromUtf16(u"\U0001F44D\U0001F3FD"), QString::fromUtf16(u"\U00020000"),
        QString(QChar(0xd800)), QString(QChar(0xdc00)), QString(QChar(0x05d0)),
    };
    QString text;
    const int count = random.bounded(1, 30);
    for (int i = 0; i < count; ++i)
        text += pieces.at(random.bounded(pieces.size()));
    return text;
}

QFont fontFor(const FontCase &fontCase)
{
    QFont font(QString::fromLatin1(fontCase.family));
    font.setPixelSize(fontCase.pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, fontCase.letterSpacing);
    return font;
}

QString rowName(const FontCase &fontCase, const char *text)
{
    return QStringLiteral("%1 %2 px %3: %4")
        .arg(QString::fromLatin1(fontCase.family))
        .arg(fontCase.pixelSize)
        .arg(fontCase.letterSpacing)
        .arg(QString::fromLatin1(text));
}

// A Chinese manual page from manpages-zh, roff markup and all: real
// Chinese prose mixed with options, paths and escapes.
QString manualPage(const QString &path)
{
    QProcess gzip;
    gzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc"), path});
    if (!gzip.waitForFinished(30000) || gzip.exitCode() != 0)
        return QString();
    return QString::fromUtf8(gzip.readAllStandardOutput());
}

} // namespace

class ChunkWidthsTest : public QObject
{
    Q_OBJECT

private slots:
    void fixtureFontsAreInstalled();
    void everyCountMeasuresAsHorizontalAdvance_data();
    void everyCountMeasuresAsHorizontalAdvance();
    void summedWidthsMeasureAsShaping_data();
    void summedWidthsMeasureAsShaping();
};

// A missing family falls back silently, and the rows would then prove
// nothing about ligatures.
void ChunkWidthsTest::fixtureFontsAreInstalled()
{
    for (const FontCase &fontCase : Fonts)
        QCOMPARE(QFontInfo(fontFor(fontCase)).family(), QString::fromLatin1(fontCase.family));
    const QFontMetrics ligatures(fontFor(Fonts[3]));
    QCOMPARE(ligatures.horizontalAdvance(QStringLiteral("ffi"), 1),
             ligatures.horizontalAdvance(QStringLiteral("ffi"), 3));
}

void ChunkWidthsTest::everyCountMeasuresAsHorizontalAdvance_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("chunk");

    for (const FontCase &fontCase : Fonts) {
        for (const TextCase &text : Texts)
            QTest::newRow(qPrintable(rowName(fontCase, text.name)))
                << fontFor(fontCase) << QString::fromUtf16(text.text);
        QRandomGenerator random(fontCase.pixelSize * 31 + fontCase.letterSpacing);
        for (int i = 0; i < 40; ++i) {
            const QString name = QStringLiteral("random %1").arg(i);
            QTest::newRow(qPrintable(rowName(fontCase, qPrintable(name))))
                << fontFor(fontCase) << randomText(random);
        }
    }
}

// Counts are asked for out of order, as the line search steps both ways, and
// again after the shaping has been let go.
void ChunkWidthsTest::everyCountMeasuresAsHorizontalAdvance()
{
    QFETCH(QFont, font);
    QFETCH(QString, chunk);

    const QFontMetrics metrics(font);
    ChunkWidths widths(chunk, font);
    const int length = chunk.length();
    for (int n = length + 1; n >= -1; n -= 2)
        QCOMPARE(widths.advance(n), metrics.horizontalAdvance(chunk, std::clamp(n, 0, length)));
    widths.releaseShaping();
    for (int n = length; n >= 0; n -= 2)
        QCOMPARE(widths.advance(n), metrics.horizontalAdvance(chunk, n));

    // The same with the widths summed from character advances where they can be.
    CharacterAdvances advances;
    advances.useFont(font);
    const ChunkWidths summed(chunk, font, &advances);
    for (int n = length; n >= 0; --n)
        QCOMPARE(summed.advance(n), metrics.horizontalAdvance(chunk, n));
}

void ChunkWidthsTest::summedWidthsMeasureAsShaping_data()
{
    QTest::addColumn<QFont>("font");
    QTest::addColumn<QString>("text");
    // The share of counts (in per cent) the advances must cover: most of
    // a novel, some of a manual page.
    QTest::addColumn<int>("leastShare");

    const QString novel = generatedBook(60000);
    // The book's text has no carriage returns.
    const QString classic = generatedClassicNovel({12, 0, 30, 8}).remove(QLatin1Char('\r'));
    const QString simplified = sceneNovel(kSimplifiedScene, 10, QStringLiteral("\n"));
    const QString traditional = sceneNovel(kTraditionalScene, 10, QStringLiteral("\n"));
    const QString manual = manualPage(QStringLiteral("/usr/share/man/zh_CN/man1/ls.1.gz"));
    const QString manualTw = manualPage(QStringLiteral("/usr/share/man/zh_TW/man1/tar.1.gz"));
    for (const FontCase &fontCase : Fonts) {
        const QFont font = fontFor(fontCase);
        QTest::newRow(qPrintable(rowName(fontCase, "generated novel"))) << font << novel << 60;
        QTest::newRow(qPrintable(rowName(fontCase, "classic novel"))) << font << classic << 60;
        QTest::newRow(qPrintable(rowName(fontCase, "simplified scenes"))) << font << simplified << 60;
        QTest::newRow(qPrintable(rowName(fontCase, "traditional scenes"))) << font << traditional << 60;
        QTest::newRow(qPrintable(rowName(fontCase, "manual page zh_CN"))) << font << manual << 3;
        QTest::newRow(qPrintable(rowName(fontCase, "manual page zh_TW"))) << font << manualTw << 3;
    }
}

// Widths summed from the advances of characters and ASCII runs are the
// widths shaping the chunk gives, at every count they cover, on chunks of
// real text taken all over it, as long as lines of the page take them.
void ChunkWidthsTest::summedWidthsMeasureAsShaping()
{
    QFETCH(QFont, font);
    QFETCH(QString, text);
    QFETCH(int, leastShare);
    QVERIFY2(text.length() > 3000, "the text is there");

    CharacterAdvances advances;
    advances.useFont(font);
    const QFontMetrics metrics(font);
    qint64 counts = 0;
    qint64 summed = 0;
    const int step = text.length() / 37;
    for (int i = 0; i < 37; ++i) {
        const QString chunk = text.mid(i * step + i % 7, 60 + 50 * (i % 4));
        QVector<int> widths(chunk.length() + 1, -1);
        const int filled = advances.fill(chunk, widths);
        for (int n = 1; n <= filled; ++n)
            QVERIFY2(widths[n] == metrics.horizontalAdvance(chunk, n),
                     qPrintable(QStringLiteral("%1 characters of \"%2\"").arg(n).arg(chunk)));
        // Through the chunk's widths too, where the rest is shaped.
        ChunkWidths chunkWidths(chunk, font, &advances);
        for (int n = chunk.length(); n >= 0; n -= 3)
            QCOMPARE(chunkWidths.advance(n), metrics.horizontalAdvance(chunk, n));
        counts += chunk.length();
        summed += filled;
    }
    QVERIFY2(summed * 100 >= counts * leastShare, qPrintable(QStringLiteral("%1 of %2").arg(summed).arg(counts)));
}

QTEST_MAIN(ChunkWidthsTest)
#include "tst_chunkwidths.moc"
