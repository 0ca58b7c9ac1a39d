/*
 * Checks how Reader::calc splits text into lines and pages, and how the static
 * Reader::rectCanDrawTextWords counts whole lines. Before each test, init builds a new
 * ReaderConfig and a Reader that points at it. setPage then writes the font, line space and page
 * rectangle into that config, and the next calc call reads them. Most tests check either the count
 * calc returns or the list from getLineLengths. One test compares calc, page after page, with
 * measuredLayout, a local layout that measures every probe with QFontMetrics. Other tests switch
 * config->punctuationRules off and on to compare the plain line breaks with those that keep marks
 * off the line edges.
 */
#include "config/readerconfig.h"
#include "engine/reader.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QFontMetrics>
#include <QtTest>

namespace {

// A single full-width ideograph, "一". Its advance is the column unit: a page is as many full-width
// characters wide as this advance goes into its width.
const QString FullWidth = QString(QChar(0x4E00));

// Absolute letter spacing adds a fixed number of pixels to every character's advance. A negative
// value shrinks each advance, which the zero-advance test uses.
QFont pageFont(int pixelSize = 16, int letterSpacing = 0)
{
    QFont font = testFont(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return font;
}

// A paragraph of mixed full-width, narrow and punctuation characters, so
// that consecutive lines hold different counts and the carried probe has to
// move both ways.
QString mixedText(int length)
{
    // The pieces differ in width and count, so lines cut from them hold different numbers of
    // characters.
    static const QString pieces[] = {
        QStringLiteral("天地玄黄"), QStringLiteral("abc"), QStringLiteral("，"),
        QStringLiteral("宇宙洪荒"), QStringLiteral(" iii "), QStringLiteral("WWW"),
        QStringLiteral("日月盈昃。"), QStringLiteral("m"),
    };
    QString text;
    // The step i -> (5i + 3) mod 8 visits the pieces in the order 0, 3, 2, 5, 4, 7, 6, 1 and then
    // repeats, so every piece appears and the same neighbours never follow each other twice in a
    // row.
    for (int i = 0; text.length() < length; i = (i * 5 + 3) % 8)
        text += pieces[i];
    // The last piece may overshoot, so the text is cut to exactly length characters.
    return text.left(length);
}

// Lets data rows write the expected line lengths as a brace list.
QList<int> lengths(std::initializer_list<int> values)
{
    return QList<int>(values);
}

// The layout measured the plain way, one QFontMetrics::horizontalAdvance per
// probe, as the reader did before it shaped each chunk only once.
int measuredLayout(const QString &text, int start, int end, const QFont &font, const QRect &page,
                   int lineSpace, QList<int> *lines)
{
    // The page height gives the line count. With n lines drawn at line height h and gap s, they
    // take n*h + (n-1)*s pixels, hence (height + s) / (h + s). For example, 200 px with s = 2 and
    // h = 19 gives 202 / 21 = 9.
    const QFontMetrics metrics(font);
    const int width = page.width();
    const int maxLines = (page.height() + lineSpace) / (metrics.height() + lineSpace);
    // No line is ever longer than this many characters. If the ideograph is 16 px wide, a 300 px
    // page gives 300 / 16 = 18 columns and a chunk of 36.
    const int chunkLength = 2 * (width / metrics.horizontalAdvance(FullWidth));
    lines->clear();
    // A page lower than one line lays out nothing and leaves the list empty.
    if (maxLines <= 0)
        return 0;
    // With a bound, limit caps how many characters the page takes in total.
    const int limit = end - start;
    int consumed = 0;
    // The probe carries over from the last line's fit, so lines of similar length are found within
    // a few steps.
    int probe = 0;
    for (int line = 1;; ++line) {
        const QString chunk = text.mid(start + consumed, chunkLength);
        // An empty chunk means the text is used up. The page then ends short of maxLines.
        if (chunk.isEmpty())
            return consumed;
        int fit = -1;
        // The probe steps up one character while the prefix is narrower than the page and down one
        // while it is wider. The search ends when it crosses the edge, in either direction,
        // between two neighbouring counts.
        for (int previous = 0; fit < 0;) {
            const int n = std::min(probe, int(chunk.length()));
            const int w = metrics.horizontalAdvance(chunk, n);
            // The line fits when the whole chunk fits, or when a prefix fills the width exactly.
            if ((n == chunk.length() && w <= width) || w == width)
                fit = n;
            else if (w < width && previous == n + 1)
                fit = n;
            else if (w > width && previous == n - 1)
                fit = n - 1;
            // previous records the direction of travel. Seeing n + 1 just before n means the probe
            // came down from a prefix that was too wide.
            previous = n;
            probe = w < width ? n + 1 : n - 1;
        }
        // A line feed inside the fitted prefix ends the line just after itself, so the feed counts
        // in the line's length. A blank line therefore has length 1.
        const int lineFeed = chunk.left(fit).indexOf('\n');
        if (lineFeed >= 0)
            fit = lineFeed + 1;
        // The bound cuts the last line short, and can leave it empty when it equals start.
        fit = std::min(fit, limit - consumed);
        lines->append(fit);
        consumed += fit;
        // The next line's search starts from this line's count.
        probe = fit;
        if (consumed >= limit || line == maxLines)
            return consumed;
    }
}

} // namespace

// Registers QList<int> so it can be used as a QTest data column and fetched with QFETCH.
Q_DECLARE_METATYPE(QList<int>)

class PageLayoutTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before every test function, so each test starts from a new config and
    // reader with a 300 x 200 page.
    void init();

    void linesPerPage_data();
    void linesPerPage();
    void linesFillTheWidth_data();
    void linesFillTheWidth();
    void lineFeedsEndLines_data();
    void lineFeedsEndLines();
    void endBoundShortensTheLastLine_data();
    void endBoundShortensTheLastLine();
    void shortLastPage();
    void emptyTextKeepsThePreviousPage();
    void pageTooSmallStillHoldsACharacter_data();
    void pageTooSmallStillHoldsACharacter();
    void zeroAdvanceFontStillLaysOut();
    void sameLayoutAsMeasuringEveryProbe_data();
    void sameLayoutAsMeasuringEveryProbe();
    void punctuationStaysOffTheLineEdges_data();
    void punctuationStaysOffTheLineEdges();
    void punctuationRulesLeaveLatinTextAlone();
    void rectCanDrawTextWordsCountsWholeLines_data();
    void rectCanDrawTextWordsCountsWholeLines();

private:
    void setPage(int width, int height, int lineSpace = 2, const QFont &font = pageFont());

    // The reader keeps only a pointer to this config. Declared after it, the reader is destroyed
    // first.
    std::unique_ptr<ReaderConfig> config;
    std::unique_ptr<Reader> reader;
};

void PageLayoutTest::init()
{
    // Called before the ReaderConfig is constructed, so the new config does not start from a file
    // an earlier test left behind.
    removeConfigIni();
    config = std::make_unique<ReaderConfig>();
    reader = std::make_unique<Reader>(config.get());
    setPage(300, 200);
}

void PageLayoutTest::setPage(int width, int height, int lineSpace, const QFont &font)
{
    config->font = font;
    config->lineSpace = lineSpace;
    // The page is offset by (10, 20). Only its width and height affect how lines are counted.
    config->pageRect = QRect(10, 20, width, height);
}

void PageLayoutTest::linesPerPage_data()
{
    QTest::addColumn<int>("pageHeight");
    QTest::addColumn<int>("lineSpace");
    QTest::addColumn<int>("expectedLines");

    // At 16 px the font is 19 px high: (200 + 2) / 21 and 200 / 19.
    const int h = QFontMetrics(pageFont()).height();
    // The expected counts use the same formula as the reader: (height + spacing) / (line height +
    // spacing).
    QTest::newRow("200 px, spacing 2") << 200 << 2 << (200 + 2) / (h + 2);
    QTest::newRow("200 px, spacing 0") << 200 << 0 << 200 / h;
    // Nine lines and their eight gaps fill the height exactly. One pixel less drops to eight
    // lines, and anything short of the tenth line's full height stays at nine.
    QTest::newRow("exactly 9 lines") << 9 * h + 8 * 2 << 2 << 9;
    QTest::newRow("one pixel short of 9") << 9 * h + 8 * 2 - 1 << 2 << 8;
    QTest::newRow("9 lines and nearly a tenth") << 10 * h + 9 * 2 - 1 << 2 << 9;
    QTest::newRow("exactly 10 without spacing") << 10 * h << 0 << 10;
    // A spacing larger than the page still leaves the first line, because the formula gives (h +
    // 30) / (h + 30) = 1.
    QTest::newRow("one line, wide spacing") << h << 30 << 1;
}

void PageLayoutTest::linesPerPage()
{
    QFETCH(int, pageHeight);
    QFETCH(int, lineSpace);
    QFETCH(int, expectedLines);

    // Guards the 19 px line height that the data rows' arithmetic relies on.
    QCOMPARE(QFontMetrics(pageFont()).height(), 19);
    setPage(300, pageHeight, lineSpace);
    QString text;
    // Every line is "一" plus a line feed, so each line holds exactly 2 characters and the page
    // length is twice the line count.
    for (int i = 0; i < 40; ++i)
        text += FullWidth + "\n";

    const int fitted = reader->calc(text, 0, Reader::NoEnd, true);
    QCOMPARE(reader->getLineLengths().size(), expectedLines);
    QCOMPARE(fitted, 2 * expectedLines);
    QCOMPARE(reader->getPageLength(), fitted);
}

void PageLayoutTest::linesFillTheWidth_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pageWidth");
    QTest::addColumn<int>("letterSpacing");
    QTest::addColumn<int>("start");

    const QString mixed = mixedText(3000);
    QTest::newRow("300 px") << mixed << 300 << 0 << 0;
    QTest::newRow("mid-paragraph start") << mixed << 300 << 0 << 7;
    QTest::newRow("odd width") << mixed << 97 << 0 << 3;
    // A page 16 px wide holds one full-width character per line, and mostPerLine becomes 2.
    QTest::newRow("one full-width character") << mixed << 16 << 0 << 0;
    QTest::newRow("letter spacing") << mixed << 250 << 3 << 1;
    // The first line takes a whole chunk of narrow characters; the next
    // chunk holds as many full-width ones, twice as wide as the page.
    QTest::newRow("full-width after narrow")
        << QString(20, QLatin1Char('i')) + QString(200, QChar(0x4E00)) << 160 << 0 << 0;
}

// Without line feeds (and without the punctuation rules) every line is the longest prefix that fits: it fits and
// one more character would not, unless the line already holds the most a
// line may examine, twice as many characters as full-width ones fit.
void PageLayoutTest::linesFillTheWidth()
{
    QFETCH(QString, text);
    QFETCH(int, pageWidth);
    QFETCH(int, letterSpacing);
    QFETCH(int, start);

    const QFont font = pageFont(16, letterSpacing);
    setPage(pageWidth, 400, 2, font);
    // Filled to the width by width alone: the punctuation rules may end a
    // line a character early.
    config->punctuationRules = false;
    const QFontMetrics metrics(font);
    // The same cap measuredLayout uses for its chunk: a line stops at this count even when more
    // characters would fit.
    const int mostPerLine = 2 * (pageWidth / metrics.horizontalAdvance(FullWidth));

    const int fitted = reader->calc(text, start, Reader::NoEnd, true);
    const QList<int> lines = reader->getLineLengths();
    QVERIFY(lines.size() > 3);
    int offset = start;
    for (const int length : lines) {
        QVERIFY(length > 0);
        // Each line fits the page width, and it is either at the cap or one more character would
        // overflow.
        QVERIFY(metrics.horizontalAdvance(text.mid(offset, length)) <= pageWidth);
        QVERIFY(length == mostPerLine
                || metrics.horizontalAdvance(text.mid(offset, length + 1)) > pageWidth);
        offset += length;
    }
    // The lines together account for every character calc reports.
    QCOMPARE(fitted, offset - start);
}

void PageLayoutTest::lineFeedsEndLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("start");
    QTest::addColumn<QList<int>>("expected");

    // The page is ten full-width characters wide.
    const QString ten = QString(10, QChar(0x4E00));
    // The lines are "一二三" plus its feed (4), "四五" plus its feed (3), then "六" (1).
    QTest::newRow("line feed ends a line")
        << QStringLiteral("一二三\n四五\n六") << 0 << lengths({4, 3, 1});
    QTest::newRow("blank line has length 1")
        << QStringLiteral("一二\n\n三") << 0 << lengths({3, 1, 1});
    QTest::newRow("several blank lines")
        << QStringLiteral("\n\n\n一") << 0 << lengths({1, 1, 1, 1});
    // The ten characters fill the width, so their line feed does not fit behind them and forms a
    // line of length 1 by itself.
    QTest::newRow("full line then its line feed")
        << ten + "\n" + "二" << 0 << lengths({10, 1, 1});
    QTest::newRow("line feed after a wrapped line")
        << ten + "三四\n五" << 0 << lengths({10, 3, 1});
    // Offset 3 falls just after "一二\n", leaving "三四\n" (3) and "五" (1).
    QTest::newRow("start just after a line feed")
        << QStringLiteral("一二\n三四\n五") << 3 << lengths({3, 1});
}

void PageLayoutTest::lineFeedsEndLines()
{
    QFETCH(QString, text);
    QFETCH(int, start);
    QFETCH(QList<int>, expected);

    setPage(10 * 16, 400);
    const int fitted = reader->calc(text, start, Reader::NoEnd, true);
    QCOMPARE(reader->getLineLengths(), expected);
    // A 400 px page holds more lines than these texts need, so the whole remainder is laid out.
    QCOMPARE(fitted, text.length() - start);
}

void PageLayoutTest::endBoundShortensTheLastLine_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QList<int>>("expected");

    // At ten characters per line, a bound inside a line shortens only that line.
    QTest::newRow("inside the first line") << 0 << 5 << lengths({5});
    QTest::newRow("from the middle") << 12 << 17 << lengths({5});
    QTest::newRow("inside the second line") << 0 << 13 << lengths({10, 3});
    QTest::newRow("exactly at a line end") << 0 << 20 << lengths({10, 10});
    // A bound equal to the start yields one line of length 0, not an empty list.
    QTest::newRow("at the start") << 4 << 4 << lengths({0});
}

void PageLayoutTest::endBoundShortensTheLastLine()
{
    QFETCH(int, start);
    QFETCH(int, bound);
    QFETCH(QList<int>, expected);

    setPage(10 * 16, 400);
    const QString text(200, QChar(0x4E00));
    const int fitted = reader->calc(text, start, bound, true);
    QCOMPARE(fitted, bound - start);
    QCOMPARE(reader->getLineLengths(), expected);
}

void PageLayoutTest::shortLastPage()
{
    setPage(10 * 16, 400);
    // The text is 25 ideographs, a line feed and 4 more, 30 characters in all. From offset 3, the
    // 22 characters before the feed make lines of 10, 10 and 2 (3 with the feed), and the last 4
    // make a fourth line.
    const QString text = QString(25, QChar(0x4E00)) + "\n" + QString(4, QChar(0x4E8C));

    const int fitted = reader->calc(text, 3, Reader::NoEnd, true);
    QCOMPARE(fitted, text.length() - 3);
    QCOMPARE(reader->getLineLengths(), lengths({10, 10, 3, 4}));
    QCOMPARE(reader->getPageLength(), fitted);
}

void PageLayoutTest::emptyTextKeepsThePreviousPage()
{
    reader->calc(mixedText(500), 0, Reader::NoEnd, true);
    const QList<int> before = reader->getLineLengths();
    const int pageLength = reader->getPageLength();
    QVERIFY(!before.isEmpty());

    // Empty text returns 0 and leaves the line lengths and page length from the previous calc
    // untouched.
    QCOMPARE(reader->calc(QString(), 0, Reader::NoEnd, true), 0);
    QCOMPARE(reader->getLineLengths(), before);
    QCOMPARE(reader->getPageLength(), pageLength);
}

void PageLayoutTest::pageTooSmallStillHoldsACharacter_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("lineSpace");
    QTest::addColumn<int>("lines");
    QTest::addColumn<bool>("oneEach");

    // lines -1: as many as the height holds.
    const int h = QFontMetrics(pageFont()).height();
    // The page height still decides the line count, here (400 + 2) / 21 = 19 lines. Each line
    // holds a single character, because even one overflows the width.
    QTest::newRow("narrower than one character") << 15 << 400 << 2 << -1 << true;
    // The height formula gives (18 + 2) / 21 = 0, yet the page keeps one line.
    QTest::newRow("lower than one line") << 300 << h - 1 << 2 << 1 << false;
    // A line space of -h makes the formula's divisor zero. The expected page has a single line.
    QTest::newRow("spacing cancels the line height") << 300 << 200 << -h << 1 << false;
    QTest::newRow("smaller both ways") << 3 << 3 << 2 << 1 << true;
}

// Such a page shows one line, or a character on each line, clipped when
// painted, so that the reader can still move through the book.
void PageLayoutTest::pageTooSmallStillHoldsACharacter()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, lineSpace);
    QFETCH(int, lines);
    QFETCH(bool, oneEach);

    const QString text = mixedText(500);
    // Records the first line of the normal 300 px layout. The low pages in the rows below must
    // keep exactly this line.
    reader->calc(text, 0, Reader::NoEnd, true);
    const int firstLine = reader->getLineLengths().first();

    setPage(width, height, lineSpace);
    // Only the narrow row leaves the line count to the height formula.
    if (lines < 0)
        lines = (height + lineSpace) / (QFontMetrics(pageFont()).height() + lineSpace);
    const int fitted = reader->calc(text, 0, Reader::NoEnd, true);
    QCOMPARE(reader->getLineLengths().size(), lines);
    QCOMPARE(reader->getPageLength(), fitted);
    if (oneEach)
        QCOMPARE(reader->getLineLengths(), QVector<int>(lines, 1).toList());
    else
        QCOMPARE(reader->getLineLengths(), QList<int>{firstLine});
    // From the last character, and within a bound of one.
    QCOMPARE(reader->calc(text, text.length() - 1, Reader::NoEnd, false), 1);
    QCOMPARE(reader->calc(text, 100, 101, false), 1);
}

// A letter spacing that cancels the advance of "一" leaves it zero wide.
void PageLayoutTest::zeroAdvanceFontStillLaysOut()
{
    const int advance = QFontMetrics(pageFont()).horizontalAdvance(FullWidth);
    // Letter spacing set to the negative advance cancels it exactly, as the next line checks.
    const QFont font = pageFont(16, -advance);
    QCOMPARE(QFontMetrics(font).horizontalAdvance(FullWidth), 0);
    setPage(300, 200, 2, font);

    const QString text(5000, QChar(0x4E00));
    const int fitted = reader->calc(text, 0, Reader::NoEnd, true);
    // Even with zero-width characters the page takes something and does not run to the end of the
    // 5000 characters.
    QVERIFY(fitted > 0);
    QVERIFY(fitted < text.length());
    int sum = 0;
    for (const int length : reader->getLineLengths())
        sum += length;
    // The line lengths add up to what calc reports.
    QCOMPARE(sum, fitted);
}

void PageLayoutTest::sameLayoutAsMeasuringEveryProbe_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("letterSpacing");
    QTest::addColumn<int>("pageWidth");

    QTest::newRow("16 px, 300 wide") << TestFontFamily << 16 << 0 << 300;
    QTest::newRow("13 px, spaced, 97 wide") << TestFontFamily << 13 << 2 << 97;
    QTest::newRow("21 px, tight, 600 wide") << TestFontFamily << 21 << -1 << 600;
    QTest::newRow("monospaced") << QStringLiteral("WenQuanYi Micro Hei Mono") << 15 << 1 << 251;
}

// Every page of a long mixed text, with marks, tabs, soft hyphens, kerning
// pairs, right-to-left words and Qt's length separator U+009C, lays out
// exactly as it does when each probe is measured on its own.
void PageLayoutTest::sameLayoutAsMeasuringEveryProbe()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(int, letterSpacing);
    QFETCH(int, pageWidth);

    // The font is built from the named family rather than through testFont, so each row can choose
    // its family.
    QFont font(family);
    font.setPixelSize(pixelSize);
    font.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    setPage(pageWidth, 150, 3, font);
    // The plain layout, as it is with the punctuation rules switched off.
    config->punctuationRules = false;
    const QString extras = QStringLiteral(
        "AVAWAY To. Tj ffi e\u0301 a\tb \u00adx\u200by \u0645\u0631\u062d\u0628\u0627\n\nz\u009cq");
    QString text;
    // The paragraphs differ in length by 37 characters each, so page and line breaks fall at
    // different points in the repeated pieces.
    for (int i = 0; i < 6; ++i)
        text += mixedText(700 + 37 * i) + extras + QString(90, QLatin1Char('i')) + "\n";

    QList<int> expected;
    // Each page starts where the previous one ended, so the whole text is compared page by page.
    for (int start = 0; start < text.length();) {
        const int expectedLength = measuredLayout(text, start, Reader::NoEnd, font,
                                                  config->pageRect, 3, &expected);
        QCOMPARE(reader->calc(text, start, Reader::NoEnd, true), expectedLength);
        QCOMPARE(reader->getLineLengths(), expected);
        // A bounded page, as going back lays out.
        const int bound = start + expectedLength / 2 + 1;
        QCOMPARE(reader->calc(text, start, bound, true),
                 measuredLayout(text, start, bound, font, config->pageRect, 3, &expected));
        QCOMPARE(reader->getLineLengths(), expected);
        // A page that took nothing would never advance start, so this check also keeps the loop
        // finite.
        QVERIFY(expectedLength > 0);
        start += expectedLength;
    }
}

// The page is ten full-width characters wide; the text puts a mark where the
// plain layout would begin or end a line with it.
void PageLayoutTest::punctuationStaysOffTheLineEdges_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QList<int>>("plainLines");
    QTest::addColumn<QList<int>>("keptLines");

    // With ten columns, the mark that follows these ten characters falls at the start of the
    // second line.
    const QString ten(10, QChar(0x5B57)); // 字
    const QString after = QStringLiteral("后文如此。");
    // For every closing mark, the plain layout gives lines of 10 and 6. The rules move the last
    // "字" down with the mark, giving 9 and 7.
    for (const QChar mark : QStringLiteral("，。、；：？！）」』》〉】…—”")) {
        QTest::addRow("%s at a line start", QString(mark).toUtf8().constData())
            << ten + mark + after << 10 << lengths({10, 6}) << lengths({9, 7});
    }
    QTest::newRow("half-width comma after CJK")
        << ten + QStringLiteral(",") + after << 10 << lengths({10, 6}) << lengths({9, 7});
    // Two closing marks in a row move down together behind a single character.
    QTest::newRow("a run of closing marks")
        << ten + QStringLiteral("。」") + after << 10 << lengths({10, 7}) << lengths({9, 8});
    // Moving one character down turns a second line holding only the stop into 9 and 2.
    QTest::newRow("a line that would hold only a stop")
        << ten + QStringLiteral("。") << 10 << lengths({10, 1}) << lengths({9, 2});
    // An opening mark in the tenth column would end the line. The rules move it to the next line
    // with the text it opens.
    for (const QChar mark : QStringLiteral("（「『《〈【“")) {
        QTest::addRow("%s at a line end", QString(mark).toUtf8().constData())
            << QString(9, QChar(0x5B57)) + mark + QStringLiteral("引文二字") << 10 << lengths({10, 4})
            << lengths({9, 5});
    }
    // A page one character wide cannot move a character back: every line
    // still holds one.
    QTest::newRow("a line of one character")
        << QStringLiteral("字。字") << 1 << lengths({1, 1, 1}) << lengths({1, 1, 1});
}

void PageLayoutTest::punctuationStaysOffTheLineEdges()
{
    QFETCH(QString, text);
    QFETCH(int, columns);
    QFETCH(QList<int>, plainLines);
    QFETCH(QList<int>, keptLines);

    const int advance = QFontMetrics(pageFont()).horizontalAdvance(FullWidth);
    // The page is exactly columns full-width advances wide.
    setPage(columns * advance, 200);
    config->punctuationRules = false;
    // Both passes lay out the whole text. Only where the lines break differs.
    QCOMPARE(reader->calc(text, 0, Reader::NoEnd, true), text.length());
    QCOMPARE(reader->getLineLengths(), plainLines);
    config->punctuationRules = true;
    QCOMPARE(reader->calc(text, 0, Reader::NoEnd, true), text.length());
    QCOMPARE(reader->getLineLengths(), keptLines);
}

// Half-width marks after Latin words break as they always did: an English
// text is laid out the same with the rules on and off, page after page.
void PageLayoutTest::punctuationRulesLeaveLatinTextAlone()
{
    // An odd width, so line ends land at varied points in the words and marks.
    setPage(233, 200);
    QString text;
    for (int i = 0; i < 80; ++i)
        text += QStringLiteral("It was, said he, (quite) true; was it? Yes! No: maybe. ");
    QList<int> plain;
    // Each page is laid out twice from the same start, rules off then on, and the walk advances by
    // the plain page's length.
    for (int start = 0; start < text.length();) {
        config->punctuationRules = false;
        const int plainLength = reader->calc(text, start, Reader::NoEnd, true);
        plain = reader->getLineLengths();
        config->punctuationRules = true;
        QCOMPARE(reader->calc(text, start, Reader::NoEnd, true), plainLength);
        QCOMPARE(reader->getLineLengths(), plain);
        start += plainLength;
    }
}

void PageLayoutTest::rectCanDrawTextWordsCountsWholeLines_data()
{
    QTest::addColumn<int>("heightInSpacings");
    QTest::addColumn<int>("extraPixels");
    QTest::addColumn<int>("expected");

    // 95 characters at ten per line make ten lines, the last one short.
    QTest::newRow("lower than one line") << 0 << 5 << 10;
    // One pixel short of two line spacings counts only the first line.
    QTest::newRow("just under two lines") << 2 << -1 << 10;
    QTest::newRow("two lines") << 2 << 0 << 20;
    // Three and a half spacings count three whole lines, 30 characters.
    QTest::newRow("three and a half") << 3 << 8 << 30;
    // Forty spacings are more than enough, and the count stops at the text's 95 characters.
    QTest::newRow("all lines") << 40 << 0 << 95;
}

void PageLayoutTest::rectCanDrawTextWordsCountsWholeLines()
{
    QFETCH(int, heightInSpacings);
    QFETCH(int, extraPixels);
    QFETCH(int, expected);

    QFont font = pageFont();
    const int spacing = QFontMetrics(font).lineSpacing();
    QString text(95, QChar(0x4E00));
    // The width holds ten 16 px columns plus half a pixel, and the height is given in whole line
    // spacings plus extra pixels.
    const QRectF rect(5, 5, 10 * 16 + 0.5, heightInSpacings * spacing + extraPixels);
    QCOMPARE(Reader::rectCanDrawTextWords(rect, text, font, 0), expected);
}

// Generates main(), which runs every private slot of PageLayoutTest as a test.
QTEST_MAIN(PageLayoutTest)
#include "tst_pagelayout.moc"
