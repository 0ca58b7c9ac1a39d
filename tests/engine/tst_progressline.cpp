/*
 * Checks the progress line, which shows the current chapter title and a per-cent figure at the
 * foot of the page. It covers ReadingProgress's per-mille arithmetic, ProgressLine's text, font
 * and height, and how Reader uses them. Each test gets a new temporary directory, config and
 * reader from init, and cleanup destroys them in reverse order. Tests that open a book write a
 * ten-thousand-character novel with two chapter headings into the directory. Some tests wait,
 * through the event loop, for the chapter list before they check the title. With
 * config->showProgress on, the reader shrinks its text rectangle by the line's height and reports
 * the footer through progressText.
 */
#include "config/readerconfig.h"
#include "engine/progressline.h"
#include "engine/reader.h"
#include "engine/readingprogress.h"
#include "bookfiles.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QFontMetrics>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Every test starts with this 300 x 200 page rectangle.
const QRect Page(10, 10, 300, 200);
// The book is 10000 characters long, and the two headings start at offsets 1000 and 5000.
constexpr int BookLength = 10000;
constexpr int FirstChapter = 1000;
constexpr int SecondChapter = 5000;
const QString FirstTitle = QStringLiteral("第一章 开端");
const QString SecondTitle = QStringLiteral("第二章 风起云涌");

// Running text up to length, in lines that end with a line feed, so that a
// heading may follow at exactly that offset.
void fillTo(QString &text, int length)
{
    static const QString verse = QStringLiteral("天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳");
    int column = 0;
    // Lines of 29 characters, each ending in a line feed, fill the text up to length - 1. A final
    // feed then makes the text exactly length characters long, so the next heading starts at that
    // offset.
    while (text.length() < length - 1) {
        if (column == 29) {
            text += QLatin1Char('\n');
            column = 0;
        } else {
            // Each character is picked by the current text length modulo the verse length, so the
            // verse repeats across lines.
            text += verse.at(text.length() % verse.length());
            ++column;
        }
    }
    text += QLatin1Char('\n');
}

// Ten thousand characters: a preface, the first chapter at 10 %, the second
// at 50 %, so that a position's per cent is its offset over a hundred.
QString twoChapterBook()
{
    // A short title line starts the preface ahead of the first chapter.
    QString text = QStringLiteral("书名\n");
    fillTo(text, FirstChapter);
    text += FirstTitle + QLatin1Char('\n');
    fillTo(text, SecondChapter);
    text += SecondTitle + QLatin1Char('\n');
    fillTo(text, BookLength);
    return text;
}

} // namespace

class ProgressLineTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void percentIsCutToTenths_data();
    void percentIsCutToTenths();
    void positionOfAPercentShowsThatPercent();
    void lineText_data();
    void lineText();
    void longTitleGivesUpItsEnd_data();
    void longTitleGivesUpItsEnd();
    void lineFontIsSmaller_data();
    void lineFontIsSmaller();

    void pageRectStaysWithTheOptionOff();
    void pageRectShrinksByTheLine();
    void pageTooLowKeepsItsTextAndNoLine();
    void readerTellsChapterAndPercent_data();
    void readerTellsChapterAndPercent();
    void titleArrivesWithTheChapters();
    void jumpToPercent_data();
    void jumpToPercent();
    void jumpToPercentWithoutABook();

private:
    void openBook(const QString &text);

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ReaderConfig> config;
    std::unique_ptr<Reader> reader;
};

void ProgressLineTest::init()
{
    removeConfigIni();
    // Each test gets its own directory, so book files never carry over from one test to the next.
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    config = std::make_unique<ReaderConfig>();
    config->font = testFont();
    config->lineSpace = 2;
    config->pageRect = Page;
    reader = std::make_unique<Reader>(config.get());
}

void ProgressLineTest::cleanup()
{
    // The reader goes first because it holds a pointer to the config and has a book open from the
    // directory.
    reader.reset();
    config.reset();
    dir.reset();
}

void ProgressLineTest::openBook(const QString &text)
{
    // The book is written as UTF-8 into novel.txt and opened through the reader.
    const QString path = dir->filePath("novel.txt");
    QVERIFY(writeUtf8(path, text));
    QVERIFY(reader->openBook(path));
}

void ProgressLineTest::percentIsCutToTenths_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("percent");
    QTest::newRow("start") << 0 << 10000 << "0.0%";
    QTest::newRow("first tenth") << 10 << 10000 << "0.1%";
    QTest::newRow("just short of a tenth") << 9 << 10000 << "0.0%";
    // The per mille is cut, never rounded: 3746 / 10000 gives 374.6, shown as 37.4%.
    QTest::newRow("middle") << 3746 << 10000 << "37.4%";
    QTest::newRow("last character") << 9999 << 10000 << "99.9%";
    QTest::newRow("end") << 10000 << 10000 << "100.0%";
    // 1 of 3 is 333.3 per mille, cut to 333, shown as 33.3%. In the same way, 2 of 3 gives 66.6%.
    QTest::newRow("a third") << 1 << 3 << "33.3%";
    QTest::newRow("two thirds") << 2 << 3 << "66.6%";
    QTest::newRow("empty text") << 0 << 0 << "0.0%";
    // Positions outside the text are clamped to 0% and 100%.
    QTest::newRow("past the end") << 12 << 10 << "100.0%";
    QTest::newRow("before the start") << -5 << 10 << "0.0%";
    // Near the largest book an int can hold, the product must not overflow.
    QTest::newRow("huge book") << 2000000000 << 2147483647 << "93.1%";
}

void ProgressLineTest::percentIsCutToTenths()
{
    QFETCH(int, position);
    QFETCH(int, length);
    QFETCH(QString, percent);
    QCOMPARE(ReadingProgress::percentText(ReadingProgress::permilleAt(position, length)), percent);
}

void ProgressLineTest::positionOfAPercentShowsThatPercent()
{
    for (const int length : {1, 7, 999, 1000, 1001, 12345, 2147483647}) {
        QCOMPARE(ReadingProgress::positionAt(0, length), 0);
        // Whole is the per mille of the entire book. Its position is the book's length.
        QCOMPARE(ReadingProgress::positionAt(ReadingProgress::Whole, length), length);
        for (int permille = 0; permille <= ReadingProgress::Whole; ++permille) {
            const int position = ReadingProgress::positionAt(permille, length);
            const QByteArray where = QByteArray::number(permille) + " of " + QByteArray::number(length);
            // The first position that reaches the per mille...
            QVERIFY2(ReadingProgress::permilleAt(position, length) >= permille, where);
            QVERIFY2(position == 0 || ReadingProgress::permilleAt(position - 1, length) < permille, where);
            // ...which, once a tenth of a per cent is a character or more, is
            // shown as that per mille exactly.
            if (length >= ReadingProgress::Whole)
                QVERIFY2(ReadingProgress::permilleAt(position, length) == permille, where);
        }
    }
}

void ProgressLineTest::lineText_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("permille");
    QTest::addColumn<QString>("expected");
    // The title and the per cent are joined by " · ". Without a usable title, only the per cent is
    // shown.
    QTest::newRow("chapter") << FirstTitle << 374 << "第一章 开端 · 37.4%";
    QTest::newRow("start of the book") << FirstTitle << 0 << "第一章 开端 · 0.0%";
    QTest::newRow("end of the book") << SecondTitle << 1000 << "第二章 风起云涌 · 100.0%";
    QTest::newRow("no chapter") << QString() << 55 << "5.5%";
    QTest::newRow("blank title") << QStringLiteral(" \t") << 55 << "5.5%";
    // Headings keep the spaces and full-width spaces of the book.
    QTest::newRow("spaced title") << QStringLiteral("　第三回\t宝玉  挨打 ") << 600 << "第三回 宝玉 挨打 · 60.0%";
}

void ProgressLineTest::lineText()
{
    QFETCH(QString, title);
    QFETCH(int, permille);
    QFETCH(QString, expected);
    // The second argument is the line space, which height adds to the font's height.
    const ProgressLine line(testFont(), 2);
    // A width of 1000 px leaves room for the whole text in these rows.
    QCOMPARE(line.text(title, permille, 1000), expected);
}

void ProgressLineTest::longTitleGivesUpItsEnd_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<bool>("titleShown");
    QTest::newRow("page width") << 300 << true;
    QTest::newRow("narrow page") << 120 << true;
    QTest::newRow("room for the per cent only") << 50 << false;
    QTest::newRow("less than the per cent") << 10 << false;
}

void ProgressLineTest::longTitleGivesUpItsEnd()
{
    QFETCH(int, width);
    QFETCH(bool, titleShown);
    const QString title = QStringLiteral("第一百二十三章 一个长得放不进页脚的标题，还带着一句没有说完的副标题");
    const ProgressLine line(testFont(), 2);
    const QFontMetrics metrics(line.font());
    // The title alone is wider than every tested width, so it must always be cut.
    QVERIFY(metrics.horizontalAdvance(title) > width);

    const QString text = line.text(title, 374, width);
    if (!titleShown) {
        // When the cut title, the ellipsis and the separator leave no room, only the per cent
        // remains.
        QCOMPARE(text, QStringLiteral("37.4%"));
        return;
    }
    QVERIFY2(metrics.horizontalAdvance(text) <= width, qPrintable(text));
    QVERIFY2(text.endsWith(QStringLiteral("… · 37.4%")), qPrintable(text));
    QVERIFY2(text.startsWith(QStringLiteral("第一")), qPrintable(text));
    // The part before the ellipsis must be a prefix of the title.
    const QString kept = text.left(text.indexOf(QStringLiteral("…")));
    QVERIFY(title.startsWith(kept));
    // No shorter cut than needed: one more character would not fit.
    const QString longer = title.left(kept.length() + 1) + QStringLiteral("… · 37.4%");
    // Keeping one more character of the title would overflow, so the cut is as late as it can be.
    QVERIFY(metrics.horizontalAdvance(longer) > width);
}

void ProgressLineTest::lineFontIsSmaller_data()
{
    QTest::addColumn<bool>("inPixels");
    QTest::newRow("size in pixels") << true;
    QTest::newRow("size in points") << false;
}

void ProgressLineTest::lineFontIsSmaller()
{
    QFETCH(bool, inPixels);
    QFont font(TestFontFamily);
    if (inPixels)
        font.setPixelSize(24);
    else
        font.setPointSize(24);
    const ProgressLine line(font, 4);
    QCOMPARE(line.font().family(), font.family());
    const int pageHeight = QFontMetrics(font).height();
    const int lineHeight = QFontMetrics(line.font()).height();
    // Whether the font size is given in pixels or points, the line's font is smaller than the page
    // font: below 85% of its height but above half.
    QVERIFY2(lineHeight < pageHeight * 0.85, qPrintable(QString("%1 of %2").arg(lineHeight).arg(pageHeight)));
    QVERIFY(lineHeight > pageHeight / 2);
    // The line keeps the page's line space off the text.
    QCOMPARE(line.height(), lineHeight + 4);
}

void ProgressLineTest::pageRectStaysWithTheOptionOff()
{
    openBook(twoChapterBook());
    // A new config leaves showProgress off, so the text gets the whole page and there is no footer
    // text.
    QVERIFY(!config->showProgress);
    QCOMPARE(reader->textRect(), Page);
    QCOMPARE(reader->progressText(), QString());
    const QList<int> lines = reader->getLineLengths();
    // (200 + 2) / (height + 2) lines, every one full.
    QCOMPARE(lines.size(), (Page.height() + 2) / (QFontMetrics(testFont()).height() + 2));

    // Turned on and off again, the page is laid out as before.
    config->showProgress = true;
    reader->refresh();
    // Turning the line on changes the page's lines. Turning it off restores the full rectangle and
    // the same lines as before.
    QVERIFY(reader->getLineLengths() != lines);
    config->showProgress = false;
    reader->refresh();
    QCOMPARE(reader->textRect(), Page);
    QCOMPARE(reader->getLineLengths(), lines);
}

void ProgressLineTest::pageRectShrinksByTheLine()
{
    openBook(twoChapterBook());
    const int linesBefore = reader->getLineLengths().size();
    config->showProgress = true;
    reader->refresh();

    const ProgressLine line(testFont(), 2);
    const QRect text = reader->textRect();
    QCOMPARE(text.topLeft(), Page.topLeft());
    QCOMPARE(text.width(), Page.width());
    // Only the height shrinks, and by exactly the line's height. The top left corner and the width
    // stay the same.
    QCOMPARE(text.height(), Page.height() - line.height());
    QVERIFY(line.height() > QFontMetrics(line.font()).height());

    const int pitch = QFontMetrics(testFont()).height() + 2;
    const int lines = reader->getLineLengths().size();
    // The line count follows the same formula as before, applied to the shrunken height.
    QCOMPARE(lines, (text.height() + 2) / pitch);
    QVERIFY(lines < linesBefore);
    // The last line of text ends above the line.
    QVERIFY(Page.top() + lines * pitch - 2 <= text.bottom() + 1);
}

void ProgressLineTest::pageTooLowKeepsItsTextAndNoLine()
{
    openBook(twoChapterBook());
    config->showProgress = true;
    // Just over one text line high: the reader then keeps the whole page for text, shows no footer
    // and lays out a single line.
    const QRect low(Page.topLeft(), QSize(Page.width(), QFontMetrics(testFont()).height() + 3));
    config->pageRect = low;
    reader->refresh();
    QCOMPARE(reader->textRect(), low);
    QCOMPARE(reader->progressText(), QString());
    QCOMPARE(reader->getLineLengths().size(), 1);
}

void ProgressLineTest::readerTellsChapterAndPercent_data()
{
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("expected");
    QTest::newRow("start") << 0 << "0.0%";
    // The preface comes before any heading, so only the per cent is shown.
    QTest::newRow("preface") << FirstChapter - 1 << "9.9%";
    QTest::newRow("first chapter's start") << FirstChapter << FirstTitle + " · 10.0%";
    QTest::newRow("inside the first chapter") << 3746 << FirstTitle + " · 37.4%";
    QTest::newRow("end of the first chapter") << SecondChapter - 1 << FirstTitle + " · 49.9%";
    QTest::newRow("second chapter's start") << SecondChapter << SecondTitle + " · 50.0%";
    QTest::newRow("before the last page") << 9000 << SecondTitle + " · 90.0%";
    // From 9990 the page reaches the book's end and shows 100.0%, where 9990 alone would give
    // 99.9%.
    QTest::newRow("last page") << 9990 << SecondTitle + " · 100.0%";
    QTest::newRow("last character") << BookLength - 1 << SecondTitle + " · 100.0%";
}

void ProgressLineTest::readerTellsChapterAndPercent()
{
    QFETCH(int, position);
    QFETCH(QString, expected);
    config->showProgress = true;
    const QString text = twoChapterBook();
    QCOMPARE(text.length(), BookLength);
    QCOMPARE(text.indexOf(FirstTitle), FirstChapter);
    openBook(text);
    // Waits, spinning the event loop, until both chapters are in the book's contents.
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 2);
    reader->jumpToPosition(position);
    // The jump lands exactly on the asked position, so the expected per cent follows from the
    // offset.
    QCOMPARE(reader->getCurrentOffset(), position);
    QCOMPARE(reader->progressText(), expected);
}

void ProgressLineTest::titleArrivesWithTheChapters()
{
    config->showProgress = true;
    openBook(twoChapterBook());
    // The chapters are handed over through the event loop, which has not
    // run yet.
    QVERIFY(reader->getBook()->getContents()->isEmpty());
    // Before the chapters arrive, the line shows the per cent alone.
    reader->jumpToPosition(3746);
    QCOMPARE(reader->progressText(), QStringLiteral("37.4%"));

    // The window repaints when they arrive.
    QSignalSpy changed(reader.get(), &Reader::changed);
    QTRY_COMPARE(changed.count(), 1);
    QCOMPARE(reader->getBook()->getContents()->size(), 2);
    // After they arrive, the title appears and the current offset is unchanged.
    QCOMPARE(reader->progressText(), FirstTitle + " · 37.4%");
    QCOMPARE(reader->getCurrentOffset(), 3746);
}

void ProgressLineTest::jumpToPercent_data()
{
    QTest::addColumn<int>("permille");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("expected");
    QTest::newRow("0 %") << 0 << 0 << "0.0%";
    QTest::newRow("10 %") << 100 << FirstChapter << FirstTitle + " · 10.0%";
    // 374 per mille of 10000 characters is offset 3740.
    QTest::newRow("37.4 %") << 374 << 3740 << FirstTitle + " · 37.4%";
    QTest::newRow("50 %") << 500 << SecondChapter << SecondTitle + " · 50.0%";
    QTest::newRow("99.9 %") << 999 << 9990 << SecondTitle + " · 100.0%";
    // The whole book: the last page, as full as it can be.
    QTest::newRow("100 %") << 1000 << -1 << SecondTitle + " · 100.0%";
}

void ProgressLineTest::jumpToPercent()
{
    QFETCH(int, permille);
    QFETCH(int, offset);
    QFETCH(QString, expected);
    config->showProgress = true;
    const QString text = twoChapterBook();
    openBook(text);
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 2);
    // Moving away first makes every jump change the position.
    reader->jumpToPosition(6000);
    reader->nextPage();

    reader->jumpToPermille(permille);
    QCOMPARE(reader->progressText(), expected);
    // The jump also stores the new position as the book's default offset.
    QCOMPARE(reader->getBook()->getDefaultOffset(), reader->getCurrentOffset());
    const int start = reader->getCurrentOffset();
    if (offset >= 0) {
        QCOMPARE(start, offset);
        return;
    }
    // At 100%, the page ends exactly at the book's end.
    QCOMPARE(start + reader->getPageLength(), BookLength);
    // Starting a character earlier, the page would not reach the end.
    QVERIFY(reader->calc(text, start - 1, Reader::NoEnd, false) < BookLength - start + 1);
    // Holding more than 100 characters shows the last page is full, not a short tail.
    QVERIFY(reader->getPageLength() > 100);
}

void ProgressLineTest::jumpToPercentWithoutABook()
{
    config->showProgress = true;
    // With no book open, the jump leaves the offset at 0, the page rectangle whole and the footer
    // text empty.
    reader->jumpToPermille(500);
    QCOMPARE(reader->getCurrentOffset(), 0);
    QCOMPARE(reader->textRect(), Page);
    QCOMPARE(reader->progressText(), QString());
}

// Generates main(), which runs every private slot of ProgressLineTest as a test.
QTEST_MAIN(ProgressLineTest)
#include "tst_progressline.moc"
