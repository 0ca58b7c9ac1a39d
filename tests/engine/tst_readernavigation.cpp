/*
 * Qt Test cases drive a Reader over generated novels and literal texts, checking forward and
 * backward page turns, jumps, chapter moves, layout changes and the bookmark file each move
 * writes. Every test starts from init, which builds a temporary directory, a ReaderConfig with a
 * fixed test font, spacing and page rect, and a Reader that holds a pointer to that config;
 * cleanup tears them down again. Tests open a book through openText or openGenerated, which also
 * keep the expected text in the text field so offsets can be checked against it. The helpers
 * enforce the rules every test relies on: the shown lines add up to the page length, the first
 * bookmark record follows the current offset, and a back page ends exactly where the previous page
 * began and is as full as it can be.
 */
#include "book/bookmarkwriter.h"
#include "bookfiles.h"
#include "bookmarkfiles.h"
#include "config/readerconfig.h"
#include "engine/linebreakrules.h"
#include "engine/reader.h"
#include "engine/readingprogress.h"
#include "generatedbook.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QFontDatabase>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <numeric>

namespace {

// Seeds a bookmark file by hand as a qint32 record count followed by each Bookmark through its
// QDataStream operator, so a test can start the Reader from offsets it never produced itself. A
// failed open ends only this helper through QVERIFY, and the calling test keeps running.
void writeBookmarkFile(const QString &path, const QList<Bookmark> &records)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QDataStream out(&file);
    // The count goes first and must match the number of records streamed after it.
    out << qint32(records.size());
    for (const Bookmark &record : records)
        out << record;
}

// Adds up a page's line lengths so they can be compared with the page length; an empty list gives
// 0.
int sum(const QList<int> &values)
{
    return std::accumulate(values.begin(), values.end(), 0);
}

} // namespace

class ReaderNavigationTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pagingCoversTheBookBothWays();
    void nextThenBackRoundTrips();
    void backPageShowsTheFullestPageEndingHere();
    void backPageEndsWhereAJumpLanded_data();
    void backPageEndsWhereAJumpLanded();
    void backPageNearTheStartSkipsNothing_data();
    void backPageNearTheStartSkipsNothing();
    void novelPagesRetraceBothWays_data();
    void novelPagesRetraceBothWays();
    void backAndForthRetracesAfterAJump_data();
    void backAndForthRetracesAfterAJump();
    void noLineStartsWithClosingPunctuation_data();
    void noLineStartsWithClosingPunctuation();
    void pageThatHoldsNoLineStillMoves_data();
    void pageThatHoldsNoLineStillMoves();
    void lastCharacterGetsAPageOfItsOwn();
    void chapterMoves_data();
    void chapterMoves();
    void chapterMovesWithoutChapters();
    void nothingMovesWithoutABook();
    void addBookmarkAppendsAtThePageStart();
    void addBookmarkWithoutABookWritesNothing();
    void offsetsStayInsideTheText_data();
    void offsetsStayInsideTheText();
    void positionSurvivesReopening();
    void refreshLaysOutTheNewPageRect();

private:
    void openGenerated(int minLength);
    void openText(const QString &text);
    void verifyRecorded() const;
    void verifyPageIsConsistent() const;
    void verifyBackEndsAt(int end);
    void verifyNovelPaging();
    int chapterOffset(int index) const;

    // Owns the directory that holds the book and its bookmark file; it is dropped after the reader
    // in cleanup.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ReaderConfig> config;
    // Built with a raw pointer to config, so config has to outlive it.
    std::unique_ptr<Reader> reader;
    QString bookPath;
    // The book text as the Reader should hold it, which every offset and line length is checked
    // against.
    QString text;
};

// The fixed font, spacing of 2 and 300 by 200 page rect make page lengths the same from run to
// run; tests that need another layout change config before opening or call refresh.
void ReaderNavigationTest::init()
{
    removeConfigIni();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    bookPath = dir->filePath("novel.txt");
    config = std::make_unique<ReaderConfig>();
    config->font = testFont();
    config->lineSpace = 2;
    config->pageRect = QRect(10, 10, 300, 200);
    reader = std::make_unique<Reader>(config.get());
}

void ReaderNavigationTest::cleanup()
{
    // The reader goes first because it still points at config, and the directory goes last, once
    // nothing holds its files open.
    reader.reset();
    config.reset();
    dir.reset();
}

void ReaderNavigationTest::openText(const QString &contents)
{
    // The text is kept before opening so the comparison below, and every later offset check,
    // refers to exactly what was written.
    text = contents;
    QVERIFY(writeUtf8(bookPath, text));
    reader->openBook(bookPath);
    QVERIFY(reader->getBook()->hasBook());
    // Equality here means offsets into text are offsets into the Reader's own text.
    QCOMPARE(*reader->getBook()->getText(), text);
}

void ReaderNavigationTest::openGenerated(int minLength)
{
    openText(generatedBook(minLength));
    // QTRY_COMPARE keeps processing events until the timeout, because the chapter list may be
    // filled in after openBook returns.
    QTRY_COMPARE(reader->getBook()->getContents()->size(), generatedChapterCount(text));
}

void ReaderNavigationTest::verifyRecorded() const
{
    // Reading the file back shows that each move stores the position at once, in the first record.
    const QList<Bookmark> records = bookmarksIn(reader->getBook()->getBookmarkPath());
    QVERIFY(!records.isEmpty());
    QCOMPARE(records.first().getOffset(), reader->getCurrentOffset());
}

void ReaderNavigationTest::verifyPageIsConsistent() const
{
    // A page must show at least one line, and its lines must cover exactly its characters, with no
    // gap or overlap.
    QVERIFY(!reader->getLineLengths().isEmpty());
    QCOMPARE(sum(reader->getLineLengths()), reader->getPageLength());
}

// Going back from end shows the fullest page that ends exactly there: the
// page holds everything up to end, and starting it one character earlier
// would not reach end.
void ReaderNavigationTest::verifyBackEndsAt(int end)
{
    // The caller must already be at end, because the back page is measured from the current
    // offset.
    QCOMPARE(reader->getCurrentOffset(), end);
    QVERIFY(reader->backPage());
    const int start = reader->getCurrentOffset();
    QVERIFY(start < end);
    QCOMPARE(start + reader->getPageLength(), end);
    verifyPageIsConsistent();
    verifyRecorded();
    // calc with start - 1 and end lays out a page one character earlier that may not pass end; if
    // it could still reach end, backPage did not pick the fullest page. For example, with end 500
    // and a back page from 300 of length 200, a page from 299 has to stop short of 500.
    if (start > 0)
        QVERIFY2(start - 1 + reader->calc(text, start - 1, end, false) < end,
                 qPrintable(QStringLiteral("a fuller page ends at %1").arg(end)));
}

int ReaderNavigationTest::chapterOffset(int index) const
{
    return reader->getBook()->getContents()->at(index).offset;
}

void ReaderNavigationTest::pagingCoversTheBookBothWays()
{
    openGenerated(20000);
    QSignalSpy changed(reader.get(), &Reader::changed);
    QCOMPARE(reader->getCurrentOffset(), 0);
    // At offset 0 there is no previous page, so backPage reports failure.
    QVERIFY(!reader->backPage());

    int pages = 1;
    for (;;) {
        const int before = reader->getCurrentOffset();
        const int length = reader->getPageLength();
        const int emitted = changed.count();
        // nextPage fails only on the last page: that page must end at the text length, and the
        // failure must not move the position or emit changed.
        if (!reader->nextPage()) {
            QCOMPARE(before + length, text.length());
            QCOMPARE(reader->getCurrentOffset(), before);
            QCOMPARE(changed.count(), emitted);
            break;
        }
        // A successful turn moves by exactly the length of the page that was shown and emits
        // changed once.
        QCOMPARE(reader->getCurrentOffset(), before + length);
        QCOMPARE(changed.count(), emitted + 1);
        verifyPageIsConsistent();
        verifyRecorded();
        ++pages;
    }
    // 20000 characters in a 300 by 200 page give well over 50 pages, so a low count means pages
    // hold too much.
    QVERIFY(pages > 50);

    for (;;) {
        const int before = reader->getCurrentOffset();
        if (!reader->backPage()) {
            QCOMPARE(before, 0);
            break;
        }
        QVERIFY(reader->getCurrentOffset() < before);
        verifyPageIsConsistent();
        verifyRecorded();
        // Every page ends where the last one began, the first one too, and
        // leads straight back to it.
        const int reached = reader->getCurrentOffset();
        QCOMPARE(reached + reader->getPageLength(), before);
        QVERIFY(reader->nextPage());
        QCOMPARE(reader->getCurrentOffset(), before);
        // nextPage moved forward again, so the position goes back to reached before the loop
        // continues backwards from there.
        reader->jumpToPosition(reached);
    }
    QCOMPARE(reader->getCurrentOffset(), 0);
    verifyRecorded();
}

// In text of equal lines every page holds the same number of characters, so
// going back retraces the very page that was left.
void ReaderNavigationTest::nextThenBackRoundTrips()
{
    // Four hundred identical lines, each twelve ideographs and a line feed, so every page breaks
    // in the same places.
    QString lines;
    for (int i = 0; i < 400; ++i)
        lines += QStringLiteral("天地玄黄宇宙洪荒日月盈昃\n");
    openText(lines);

    // Each round goes forward, back to the same start with the same line breaks, then forward once
    // more to move on one page.
    for (int page = 0; page < 20; ++page) {
        const int before = reader->getCurrentOffset();
        const QList<int> shown = reader->getLineLengths();
        QVERIFY(reader->nextPage());
        QVERIFY(reader->backPage());
        QCOMPARE(reader->getCurrentOffset(), before);
        QCOMPARE(reader->getLineLengths(), shown);
        QVERIFY(reader->nextPage());
    }
}

// Jumps land anywhere, in the middle of lines and paragraphs, where no page
// turned forward ends.
void ReaderNavigationTest::backPageShowsTheFullestPageEndingHere()
{
    openGenerated(30000);
    // Stepping by 211 from 1500 puts the positions at varying points inside lines and paragraphs,
    // up to the end of the text.
    for (int current = 1500; current < text.length(); current += 211) {
        reader->jumpToPosition(current);
        verifyBackEndsAt(current);
        QVERIFY(reader->nextPage());
        QCOMPARE(reader->getCurrentOffset(), current);
    }
}

void ReaderNavigationTest::backPageEndsWhereAJumpLanded_data()
{
    QTest::addColumn<int>("target");

    QTest::newRow("middle of a line") << 5007;
    // Negative targets are markers resolved in the test body, because the generated text and its
    // line feeds exist only after opening.
    QTest::newRow("just after a line feed") << -1;
    QTest::newRow("last character") << -2;
}

void ReaderNavigationTest::backPageEndsWhereAJumpLanded()
{
    QFETCH(int, target);

    openGenerated(12000);
    if (target == -1)
        target = text.indexOf('\n', 6000) + 1;
    else if (target == -2)
        target = text.length() - 1;

    reader->jumpToPosition(target);
    QCOMPARE(reader->getCurrentOffset(), target);
    verifyRecorded();
    QVERIFY(reader->backPage());
    // The page that backPage shows must end exactly on the target, whatever kind of place that is.
    QCOMPARE(reader->getCurrentOffset() + reader->getPageLength(), target);
    verifyPageIsConsistent();
    verifyRecorded();
}

void ReaderNavigationTest::backPageNearTheStartSkipsNothing_data()
{
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("extra");

    // The position is pages whole pages plus extra characters in.
    QTest::newRow("two pages") << 2 << 0;
    // With a page length P this row lands at P + 9, which is still inside the second page because
    // the test requires P to be above 10.
    QTest::newRow("just under two pages") << 1 << 9;
    QTest::newRow("a page and a bit") << 1 << 3;
    QTest::newRow("one page") << 1 << 0;
    QTest::newRow("inside the first page") << 0 << 7;
    QTest::newRow("second character") << 0 << 1;
}

// In text without line feeds every page holds the same number of
// characters, so the page that ends at a position starts one page before
// it, or at the start of the text.
void ReaderNavigationTest::backPageNearTheStartSkipsNothing()
{
    QFETCH(int, pages);
    QFETCH(int, extra);

    // Four thousand copies of U+4E00 with no line feeds, so the first page's length is the length
    // of every full page.
    openText(QString(4000, QChar(0x4E00)));
    const int page = reader->getPageLength();
    QVERIFY(page > 10);
    const int target = pages * page + extra;

    reader->jumpToPosition(target);
    QVERIFY(reader->backPage());
    // Near the start the page is cut short instead of skipping text: a target of 7 gives a page
    // from 0 holding 7 characters, and a target of P + 3 gives a page from 3.
    QCOMPARE(reader->getCurrentOffset(), std::max(0, target - page));
    QCOMPARE(reader->getCurrentOffset() + reader->getPageLength(), target);
    verifyPageIsConsistent();
    verifyRecorded();
    QVERIFY(reader->nextPage());
    QCOMPARE(reader->getCurrentOffset(), target);

    // Turned to from the start, two pages in, and back: every page is seen.
    reader->jumpToPosition(0);
    QVERIFY(reader->nextPage());
    QVERIFY(reader->nextPage());
    QCOMPARE(reader->getCurrentOffset(), 2 * page);
    QVERIFY(reader->backPage());
    QCOMPARE(reader->getCurrentOffset(), page);
    QVERIFY(reader->backPage());
    QCOMPARE(reader->getCurrentOffset(), 0);
    QCOMPARE(reader->getPageLength(), page);
    // Back at 0 the first page is full again and there is nothing further back.
    QVERIFY(!reader->backPage());
}

void ReaderNavigationTest::novelPagesRetraceBothWays_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("lineSpace");
    QTest::addColumn<QRect>("pageRect");

    // The rows after the first change the layout while a book is read.
    QTest::newRow("as opened") << 16 << 2 << QRect(10, 10, 300, 200);
    QTest::newRow("larger font, wider spacing") << 21 << 9 << QRect(10, 10, 300, 200);
    QTest::newRow("smaller page") << 16 << 2 << QRect(10, 10, 181, 123);
}

// Chapters of very different lengths, one shorter than a page: at every
// chapter start (reached as the chapter key reaches it) and on the first
// pages, Right then Left and Left then Right come back exactly, and Left
// after a jump shows the fullest page ending where the jump landed.
void ReaderNavigationTest::novelPagesRetraceBothWays()
{
    QFETCH(int, pixelSize);
    QFETCH(int, lineSpace);
    QFETCH(QRect, pageRect);

    // The list gives the eight chapters, which the contents size confirms below.
    const QString novel = generatedClassicNovel({14, 3, 40, 0, 9, 1, 25, 6});
    QVERIFY(writeUtf8(bookPath, novel));
    // The Reader's text has no carriage returns, so the expected text is the novel with them
    // removed.
    text = QString(novel).remove(QLatin1Char('\r'));
    reader->openBook(bookPath);
    QCOMPARE(*reader->getBook()->getText(), text);
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 8);

    verifyNovelPaging();
    // The first row checks only the layout the book was opened with.
    if (QTest::currentDataTag() == QByteArray("as opened"))
        return;

    // Pages turned under the old layout no longer end where they did.
    reader->jumpToPosition(chapterOffset(2));
    for (int i = 0; i < 3; ++i)
        QVERIFY(reader->nextPage());
    QFont font = config->font;
    font.setPixelSize(pixelSize);
    config->font = font;
    config->lineSpace = lineSpace;
    config->pageRect = pageRect;
    reader->refresh();
    verifyBackEndsAt(reader->getCurrentOffset());

    verifyNovelPaging();
}

void ReaderNavigationTest::verifyNovelPaging()
{
    // Six pages from the start are recorded going forward, then retraced backwards with the same
    // starts and line breaks, down to a failing back at 0.
    reader->jumpToPosition(0);
    QList<int> starts{0};
    QList<QList<int>> shown{reader->getLineLengths()};
    for (int i = 0; i < 5; ++i) {
        QVERIFY(reader->nextPage());
        starts.append(reader->getCurrentOffset());
        shown.append(reader->getLineLengths());
    }
    for (int i = 4; i >= 0; --i) {
        QVERIFY(reader->backPage());
        QCOMPARE(reader->getCurrentOffset(), starts.at(i));
        QCOMPARE(reader->getLineLengths(), shown.at(i));
    }
    QVERIFY(!reader->backPage());
    // Jumping to each recorded start loses the history of turns, yet going back must still give
    // the fullest page ending there and lead forward to the same start.
    for (int i = 1; i <= 5; ++i) {
        reader->jumpToPosition(starts.at(i));
        verifyBackEndsAt(starts.at(i));
        QVERIFY(reader->nextPage());
        QCOMPARE(reader->getCurrentOffset(), starts.at(i));
    }

    const QList<Content> chapters = *reader->getBook()->getContents();
    // The chapter walk starts at the first chapter and reaches each later one with nextChapter, so
    // each start is where the chapter key puts the reader.
    reader->jumpToPosition(chapters.first().offset);
    for (int k = 0; k < chapters.size(); ++k) {
        if (k > 0)
            QVERIFY(reader->nextChapter());
        const int start = chapters.at(k).offset;
        QCOMPARE(reader->getCurrentOffset(), start);
        // The heading is the text from the chapter start up to its first line feed.
        const QString heading = text.mid(start, text.indexOf('\n', start) - start);
        QVERIFY(heading.startsWith(QStringLiteral("第")));
        // The page opened at a chapter start begins with the whole heading line.
        QVERIFY(text.mid(start, reader->getPageLength()).startsWith(heading));
        const QList<int> lines = reader->getLineLengths();

        QVERIFY(reader->nextPage());
        QVERIFY(reader->backPage());
        QCOMPARE(reader->getCurrentOffset(), start);
        QCOMPARE(reader->getLineLengths(), lines);

        verifyBackEndsAt(start);
        if (k > 0) {
            // A previous chapter that fits on one page is shown whole,
            // its heading first.
            const int previous = chapters.at(k - 1).offset;
            // calc with NoEnd gives how far a page from the previous chapter's start reaches; if
            // it gets to start, that chapter fits on one page, so the back page must begin at or
            // before its heading.
            if (previous + reader->calc(text, previous, Reader::NoEnd, false) >= start)
                QVERIFY(reader->getCurrentOffset() <= previous);
        }
        QVERIFY(reader->nextPage());
        QCOMPARE(reader->getCurrentOffset(), start);
    }
}

void ReaderNavigationTest::backAndForthRetracesAfterAJump_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<bool>("punctuationRules");
    QTest::addColumn<QString>("jump");

    // Two fonts, rules on and off, and three kinds of jump make twelve rows.
    const QList<QPair<QString, int>> fonts = {{TestFontFamily, 16}, {QStringLiteral("DejaVu Serif"), 17}};
    for (const auto &font : fonts) {
        for (const bool rules : {true, false}) {
            for (const char *jump : {"position", "per cent", "chapter"}) {
                QTest::addRow("%s %d px, rules %s, %s", qPrintable(font.first), font.second,
                              rules ? "on" : "off", jump)
                    << font.first << font.second << rules << QString::fromLatin1(jump);
            }
        }
    }
}

// After any jump (contents, per cent, bookmark, find all land this way),
// Left Left Right Right comes back to where the jump landed, and the pages
// on the way forward are the ones shown on the way back.
void ReaderNavigationTest::backAndForthRetracesAfterAJump()
{
    QFETCH(QString, family);
    QFETCH(int, pixelSize);
    QFETCH(bool, punctuationRules);
    QFETCH(QString, jump);

    // A missing font family makes the row fail rather than run with a substitute font.
    QVERIFY2(QFontDatabase().families().contains(family), qPrintable(family + " is not installed"));
    QFont font(family);
    font.setPixelSize(pixelSize);
    config->font = font;
    config->punctuationRules = punctuationRules;
    const QString novel = generatedClassicNovel({30, 2, 45, 0, 18, 1, 33, 9, 27, 12});
    QVERIFY(writeUtf8(bookPath, novel));
    text = QString(novel).remove(QLatin1Char('\r'));
    reader->openBook(bookPath);
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 10);

    // Chapter jumps go to chapters 1 to 9 of the ten; the other kinds make 40 jumps.
    const int jumps = jump == QLatin1String("chapter") ? 9 : 40;
    for (int i = 1; i <= jumps; ++i) {
        if (jump == QLatin1String("position")) {
            // Positions spread evenly over the text, plus i % 7 to land off any regular step;
            // qint64 keeps length times i from overflowing. With a length of 41000 and i of 1 the
            // target is 1000 + 1.
            reader->jumpToPosition(int(qint64(text.length()) * i / (jumps + 1)) + i % 7);
        } else if (jump == QLatin1String("per cent")) {
            // Per mille targets spread the same way: i of 40 gives 975 + 1, that is 976.
            reader->jumpToPermille(i * 1000 / (jumps + 1) + i % 3);
        } else {
            reader->jumpToPosition(0);
            for (int k = 0; k < i; ++k)
                QVERIFY(reader->nextChapter());
        }
        const int landed = reader->getCurrentOffset();
        const QList<int> landedLines = reader->getLineLengths();
        QList<int> starts;
        QList<QList<int>> shown;
        // Up to two back pages, fewer if the start is reached first; prepending keeps starts in
        // forward order.
        for (int k = 0; k < 2 && reader->backPage(); ++k) {
            starts.prepend(reader->getCurrentOffset());
            shown.prepend(reader->getLineLengths());
        }
        QVERIFY(!starts.isEmpty());
        // The run forward from the earliest page must show each recorded page again, and the final
        // turn must land back on the jump's offset with its line breaks.
        for (int k = 1; k < starts.size(); ++k) {
            QVERIFY(reader->nextPage());
            QCOMPARE(reader->getCurrentOffset(), starts.at(k));
            QCOMPARE(reader->getLineLengths(), shown.at(k));
        }
        QVERIFY(reader->nextPage());
        QCOMPARE(reader->getCurrentOffset(), landed);
        QCOMPARE(reader->getLineLengths(), landedLines);
    }
}

void ReaderNavigationTest::noLineStartsWithClosingPunctuation_data()
{
    QTest::addColumn<bool>("punctuationRules");
    QTest::newRow("rules on") << true;
    QTest::newRow("rules off") << false;
}

// Paged through a whole novel forward and back: with the rules on no line
// begins with closing punctuation or ends with an opening bracket; with
// them off the same novel breaks both, so the check sees what it looks for.
void ReaderNavigationTest::noLineStartsWithClosingPunctuation()
{
    QFETCH(bool, punctuationRules);
    config->punctuationRules = punctuationRules;
    // The narrower page makes more lines break next to punctuation.
    config->pageRect = QRect(10, 10, 263, 200);
    openGenerated(40000);

    int broken = 0;
    // Walks the lines of the current page from its start, counting a line that begins with closing
    // punctuation and a line that ends with an opening bracket when more text follows.
    const auto countBroken = [&] {
        int offset = reader->getCurrentOffset();
        for (const int length : reader->getLineLengths()) {
            // A line that follows a line feed starts a paragraph, not a wrapped line, so it is not
            // counted.
            if (offset > 0 && text.at(offset - 1) != QLatin1Char('\n')
                && LineBreakRules::closesAt(text, offset))
                ++broken;
            // A line of one character, or one that ends in a line feed, is left out.
            if (length > 1 && text.at(offset + length - 1) != QLatin1Char('\n')
                && LineBreakRules::opens(text.at(offset + length - 1)) && offset + length < text.length())
                ++broken;
            offset += length;
        }
    };
    countBroken();
    while (reader->nextPage())
        countBroken();
    while (reader->backPage())
        countBroken();
    // With the rules off more than 20 breaks must be found, which shows the counter can see them
    // at all.
    if (punctuationRules)
        QCOMPARE(broken, 0);
    else
        QVERIFY(broken > 20);
}

void ReaderNavigationTest::pageThatHoldsNoLineStillMoves_data()
{
    QTest::addColumn<int>("pixelSize");
    QTest::addColumn<int>("lineSpace");
    QTest::addColumn<QRect>("pageRect");

    // Each row leaves too little room, in height, width or both, for a line to be laid out
    // normally.
    QTest::newRow("font higher than the page") << 60 << 2 << QRect(10, 10, 300, 40);
    QTest::newRow("spacing cancels the line height") << 16 << -40 << QRect(10, 10, 300, 200);
    QTest::newRow("font wider than the page") << 60 << 2 << QRect(10, 10, 30, 400);
    QTest::newRow("page of one pixel") << 16 << 2 << QRect(10, 10, 1, 1);
}

void ReaderNavigationTest::pageThatHoldsNoLineStillMoves()
{
    QFETCH(int, pixelSize);
    QFETCH(int, lineSpace);
    QFETCH(QRect, pageRect);

    QFont font = config->font;
    font.setPixelSize(pixelSize);
    config->font = font;
    config->lineSpace = lineSpace;
    config->pageRect = pageRect;
    // A heading, an indented paragraph with ideographic spaces, a blank line and a short last
    // line.
    openText(QStringLiteral("第一回\n\u3000\u3000天地玄黄，宇宙洪荒。\n\n日月盈昃"));

    // Forward to the end and back, one page at a time, each at least a
    // character, and never a move that did not happen.
    QList<int> starts{0};
    while (reader->nextPage()) {
        // Every turn still moves forward by at least one character, and it moves exactly as far as
        // calc says a page from the previous start reaches.
        QVERIFY(reader->getCurrentOffset() > starts.last());
        verifyPageIsConsistent();
        QVERIFY(reader->getPageLength() >= 1);
        QCOMPARE(starts.last() + reader->calc(text, starts.last(), Reader::NoEnd, false),
                 reader->getCurrentOffset());
        starts.append(reader->getCurrentOffset());
    }
    QCOMPARE(starts.last() + reader->getPageLength(), text.length());
    // With no room for a whole line the text takes more than two pages.
    QVERIFY(starts.size() > 2);
    QCOMPARE(reader->getCurrentOffset(), starts.last());
    for (int i = starts.size() - 2; i >= 0; --i) {
        QVERIFY(reader->backPage());
        QCOMPARE(reader->getCurrentOffset(), starts.at(i));
    }
    QVERIFY(!reader->backPage());
    QCOMPARE(reader->getCurrentOffset(), 0);
}

void ReaderNavigationTest::lastCharacterGetsAPageOfItsOwn()
{
    // The first opening only measures the length P of a full page of this text.
    openText(QString(4000, QChar(0x4E00)));
    const int page = reader->getPageLength();
    reader->close();

    // With P + 1 characters the first page is full and the second holds only the last character,
    // in one line of its own, after which nextPage fails without moving.
    openText(QString(page + 1, QChar(0x4E00)));
    QCOMPARE(reader->getPageLength(), page);
    QVERIFY(reader->nextPage());
    QCOMPARE(reader->getCurrentOffset(), page);
    QCOMPARE(reader->getPageLength(), 1);
    QCOMPARE(reader->getLineLengths(), QList<int>{1});
    QVERIFY(!reader->nextPage());
    QCOMPARE(reader->getCurrentOffset(), page);
}

void ReaderNavigationTest::chapterMoves_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<int>("expectedChapter");

    // -1 means the move fails and the position stays.
    QTest::newRow("next from the preface skips to the second") << "preface" << true << 1;
    QTest::newRow("back from the preface fails") << "preface" << false << -1;
    QTest::newRow("next from a chapter start") << "start 2" << true << 3;
    QTest::newRow("back from a chapter start") << "start 2" << false << 1;
    QTest::newRow("back from inside goes to the previous") << "inside 2" << false << 1;
    QTest::newRow("next from inside") << "inside 2" << true << 3;
    QTest::newRow("back from the first chapter fails") << "inside 0" << false << -1;
    QTest::newRow("next from the last chapter fails") << "inside last" << true << -1;
    QTest::newRow("back from the last chapter") << "inside last" << false << -2;
}

void ReaderNavigationTest::chapterMoves()
{
    QFETCH(QString, from);
    QFETCH(bool, forward);
    QFETCH(int, expectedChapter);

    openGenerated(15000);
    const int chapters = reader->getBook()->getContents()->size();
    QVERIFY(chapters >= 5);
    // The first chapter does not start at 0, so the text before it is the preface.
    QVERIFY(chapterOffset(0) > 0);

    int start = 0;
    // The preface point is halfway to the first chapter, and the inside points are 40 characters
    // past a chapter start.
    if (from == "preface")
        start = chapterOffset(0) / 2;
    else if (from == "start 2")
        start = chapterOffset(2);
    else if (from == "inside 2")
        start = chapterOffset(2) + 40;
    else if (from == "inside 0")
        start = chapterOffset(0) + 40;
    else
        start = chapterOffset(chapters - 1) + 40;
    if (expectedChapter == -2)
        expectedChapter = chapters - 2;

    reader->jumpToPosition(start);
    QCOMPARE(reader->getCurrentOffset(), start);
    QSignalSpy changed(reader.get(), &Reader::changed);

    const bool moved = forward ? reader->nextChapter() : reader->backChapter();
    QCOMPARE(moved, expectedChapter >= 0);
    // A failed move keeps the position and emits nothing.
    if (!moved) {
        QCOMPARE(reader->getCurrentOffset(), start);
        QCOMPARE(changed.count(), 0);
        return;
    }
    QCOMPARE(reader->getCurrentOffset(), chapterOffset(expectedChapter));
    QCOMPARE(changed.count(), 1);
    verifyPageIsConsistent();
    verifyRecorded();
    // After a chapter move the first record's title begins with that chapter's title.
    QVERIFY(bookmarksIn(reader->getBook()->getBookmarkPath()).first().getTitle().startsWith(
        reader->getBook()->getContents()->at(expectedChapter).title));
}

void ReaderNavigationTest::chapterMovesWithoutChapters()
{
    // Three thousand characters with no chapters, so both chapter moves fail and the position
    // stays at 1000.
    openText(QString(3000, QChar(0x4E00)));
    reader->jumpToPosition(1000);
    QVERIFY(!reader->nextChapter());
    QVERIFY(!reader->backChapter());
    QCOMPARE(reader->getCurrentOffset(), 1000);
}

void ReaderNavigationTest::nothingMovesWithoutABook()
{
    // Before any book is opened every move fails, the offset is 0 and changed is never emitted.
    QSignalSpy changed(reader.get(), &Reader::changed);
    QVERIFY(!reader->nextPage());
    QVERIFY(!reader->backPage());
    QVERIFY(!reader->nextChapter());
    QVERIFY(!reader->backChapter());
    QCOMPARE(reader->getCurrentOffset(), 0);
    QCOMPARE(changed.count(), 0);

    openGenerated(3000);
    QVERIFY(reader->nextPage());
    // close resets the offset to 0, and every move fails afterwards.
    reader->close();
    QCOMPARE(reader->getCurrentOffset(), 0);
    QVERIFY(!reader->nextPage());
    QVERIFY(!reader->backPage());
    QVERIFY(!reader->nextChapter());
    QVERIFY(!reader->backChapter());
}

void ReaderNavigationTest::addBookmarkAppendsAtThePageStart()
{
    openGenerated(5000);
    QVERIFY(reader->nextPage());
    QVERIFY(reader->nextPage());
    const int offset = reader->getCurrentOffset();

    // addBookmark appends a second record; the first record, whose title ends in the suffix, is
    // the one that tracks the position.
    QVERIFY(reader->addBookmark());
    const QList<Bookmark> records = bookmarksIn(reader->getBook()->getBookmarkPath());
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(0).getOffset(), offset);
    QCOMPARE(records.at(1).getOffset(), offset);
    QVERIFY(records.at(0).getTitle().endsWith(QStringLiteral("（自动保存）")));
    QVERIFY(!records.at(1).getTitle().endsWith(QStringLiteral("（自动保存）")));
}

// After close the book keeps its path; a bookmark added then must not
// replace that book's file.
void ReaderNavigationTest::addBookmarkWithoutABookWritesNothing()
{
    // With no book open addBookmark fails.
    QVERIFY(!reader->addBookmark());

    openGenerated(5000);
    QVERIFY(reader->nextPage());
    QVERIFY(reader->addBookmark());
    const QString bookmarkPath = reader->getBook()->getBookmarkPath();
    // The writer is flushed before the file is read, so the comparison sees everything written so
    // far.
    BookmarkWriter::instance().flush();
    QFile file(bookmarkPath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    reader->close();
    QVERIFY(!reader->addBookmark());
    // After close a jump leaves the offset at 0, and the unchanged file shows that neither it nor
    // addBookmark wrote anything.
    reader->jumpToPosition(30);
    QCOMPARE(reader->getCurrentOffset(), 0);
    BookmarkWriter::instance().flush();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
}

void ReaderNavigationTest::offsetsStayInsideTheText_data()
{
    QTest::addColumn<int>("storedOffset");
    QTest::addColumn<int>("jumpTarget");
    QTest::addColumn<bool>("atEnd");
    // Whether the book opens on its last full page, as a jump to 100 % shows
    // it, rather than on its last character.
    QTest::addColumn<bool>("lastFullPage");

    // A jump target of 0 means no jump.
    QTest::newRow("bookmark of a longer book") << 1000000 << 0 << true << true;
    // -3 is replaced with the text length in the test body.
    QTest::newRow("bookmark just past the end") << -3 << 0 << true << true;
    QTest::newRow("negative bookmark") << -50 << 0 << false << false;
    QTest::newRow("jump beyond the text") << 0 << 999999 << true << false;
    QTest::newRow("jump to the end") << 0 << -3 << true << false;
    QTest::newRow("negative jump") << 0 << -7 << false << false;
}

void ReaderNavigationTest::offsetsStayInsideTheText()
{
    QFETCH(int, storedOffset);
    QFETCH(int, jumpTarget);
    QFETCH(bool, atEnd);
    QFETCH(bool, lastFullPage);

    // The book and a seeded novel.bmk are written before openBook, so the reader opens at
    // storedOffset.
    text = generatedBook(6000);
    if (storedOffset == -3)
        storedOffset = text.length();
    if (jumpTarget == -3)
        jumpTarget = text.length();
    QVERIFY(writeUtf8(bookPath, text));
    writeBookmarkFile(dir->filePath("novel.bmk"),
                      {Bookmark(storedOffset, QStringLiteral("（自动保存）"), QString())});

    reader->openBook(bookPath);
    QVERIFY(reader->getBook()->hasBook());
    if (jumpTarget != 0)
        reader->jumpToPosition(jumpTarget);

    const int offset = reader->getCurrentOffset();
    if (lastFullPage) {
        // A second reader with the same config, jumped to ReadingProgress::Whole, gives the last
        // full page to compare with.
        Reader jumping(config.get());
        QVERIFY(jumping.openBook(bookPath));
        jumping.jumpToPermille(ReadingProgress::Whole);
        QCOMPARE(offset, jumping.getCurrentOffset());
        QCOMPARE(offset + reader->getPageLength(), text.length());
        // The last full page starts before the last character, which sets it apart from the result
        // of a jump.
        QVERIFY(offset < text.length() - 1);
    } else {
        // A jump past the end lands on the last character, and a negative offset lands on 0.
        QCOMPARE(offset, atEnd ? text.length() - 1 : 0);
    }
    // The corrected offset is also what the book reports as its default.
    QCOMPARE(reader->getBook()->getDefaultOffset(), offset);
    verifyPageIsConsistent();
    QVERIFY(offset + reader->getPageLength() <= text.length());
    // The corrected position is on file at once, and a bookmark goes there.
    verifyRecorded();
    QVERIFY(reader->addBookmark());
    const QList<Bookmark> records = bookmarksIn(reader->getBook()->getBookmarkPath());
    QCOMPARE(records.size(), 2);
    QCOMPARE(records.at(1).getOffset(), offset);
    // On the final page nextPage fails, and backPage gives a page that ends exactly on the
    // corrected offset.
    if (atEnd) {
        QVERIFY(!reader->nextPage());
        QVERIFY(reader->backPage());
        QCOMPARE(reader->getCurrentOffset() + reader->getPageLength(), offset);
        verifyRecorded();
    }
}

void ReaderNavigationTest::positionSurvivesReopening()
{
    openGenerated(8000);
    for (int i = 0; i < 5; ++i)
        QVERIFY(reader->nextPage());
    QVERIFY(reader->backPage());
    const int offset = reader->getCurrentOffset();
    const QList<int> shown = reader->getLineLengths();

    // Replacing the reader destroys the old one; the new one must restore both the offset and the
    // line breaks from the bookmark file.
    reader = std::make_unique<Reader>(config.get());
    reader->openBook(bookPath);
    QCOMPARE(reader->getCurrentOffset(), offset);
    QCOMPARE(reader->getLineLengths(), shown);
}

void ReaderNavigationTest::refreshLaysOutTheNewPageRect()
{
    openGenerated(5000);
    QVERIFY(reader->nextPage());
    const int offset = reader->getCurrentOffset();
    const int before = reader->getPageLength();
    QSignalSpy changed(reader.get(), &Reader::changed);

    // A smaller page rect followed by refresh emits changed once and keeps the offset; the new
    // page is shorter and as long as calc with NoEnd gives from that offset.
    config->pageRect = QRect(10, 10, 150, 100);
    reader->refresh();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(reader->getCurrentOffset(), offset);
    QVERIFY(reader->getPageLength() < before);
    verifyPageIsConsistent();
    QCOMPARE(reader->getPageLength(), reader->calc(text, offset, Reader::NoEnd, false));
}

QTEST_MAIN(ReaderNavigationTest)
#include "tst_readernavigation.moc"
