/*
 * Tests Book's opening, decoding, naming, closing and chapter lookups on files written into a
 * temporary folder that init empties before each test. Each test writes a file with the helpers,
 * opens it through Book and compares the text, the word count, the name, the bookmark path and the
 * chapter list. That list arrives later from a background parse, hence QTRY_COMPARE,
 * waitForContents and the signal spy. Several tests check that a failed open keeps the earlier
 * book and leaves no .bmk file. Two check that a parse stopped by a second open or by destruction
 * delivers nothing afterwards.
 */
#include "book/book.h"
#include "book/textdecoding.h"
#include "novelscenes.h"

#include <QTemporaryDir>
#include <QTextCodec>
#include <QtTest>

namespace {

// QVERIFY and QCOMPARE return from this helper only; the failure is recorded and the calling test
// carries on.
void writeFile(const QString &path, const QByteArray &data)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// Text whose chapter headings start exactly at the given offsets.
QString textWithHeadingsAt(const QList<int> &offsets, int length)
{
    QString text;
    int n = 1;
    for (const int offset : offsets) {
        // The filler stops one short of the offset so that the newline lands there and the heading
        // starts exactly at the offset. For example, with offset 10, nine 文 are added, the newline
        // goes at 9 and "第1章" starts at 10. Each offset must lie past the end of the previous
        // heading, or no filler is added and the heading comes late.
        while (text.size() < offset - 1)
            text += text.size() % 40 == 39 ? QChar(u'\n') : QChar(u'文');
        text += QChar(u'\n');
        text += QStringLiteral(u"第%1章\n").arg(n++);
    }
    // The padding has no line breaks, so the last chapter ends in one long line.
    while (text.size() < length)
        text += QChar(u'字');
    return text;
}

// Each body line also holds 第, but the tests expect exactly one chapter per heading, so the parser
// must not count those lines.
QString bigBook(const QString &tag, int chapters)
{
    QString text;
    for (int i = 1; i <= chapters; ++i) {
        text += QStringLiteral(u"第%1章 %2\n").arg(i).arg(tag);
        for (int line = 0; line < 20; ++line)
            text += QStringLiteral(u"　　第二天清晨，他走了很远的路。\n");
    }
    return text;
}

} // namespace

class TestBook : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void failedOpenLeavesBookUnchanged_data();
    void failedOpenLeavesBookUnchanged();
    void tooLargeFileFailsCleanly_data();
    void tooLargeFileFailsCleanly();
    void nameIsBaseName_data();
    void nameIsBaseName();
    void openRemovesCarriageReturns();
    void fileWithOnlyMarkIsRefusedAsEmpty();
    void largeFilesDecodeAsWhole_data();
    void largeFilesDecodeAsWhole();
    void utf8BookWithRareBadBytesStaysUtf8_data();
    void utf8BookWithRareBadBytesStaysUtf8();
    void traditionalAndSimplifiedBooksOpen_data();
    void traditionalAndSimplifiedBooksOpen();
    void closeKeepsPathAndWords();
    void moreHeadingsReadTheOpenBookAgain();
    void chapterLookup_data();
    void chapterLookup();
    void lookupWithoutChapters();
    void secondOpenDuringParseKeepsOnlySecondChapters();
    void bookDestroyedWhileParsing();

private:
    QTemporaryDir dir;
};

// Runs before every test function: it removes and remakes the folder, so that books and .bmk files
// from an earlier test cannot affect the next one.
void TestBook::init()
{
    QVERIFY(dir.isValid());
    QDir(dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir.path()));
}

void TestBook::failedOpenLeavesBookUnchanged_data()
{
    QTest::addColumn<QString>("target");
    QTest::newRow("missing") << QStringLiteral("missing.txt");
    QTest::newRow("directory") << QStringLiteral("folder.txt");
}

// The directory row makes open meet a folder rather than a file. Either way, the first book's
// text, name, bookmark path, place 3 and its one chapter must all survive.
void TestBook::failedOpenLeavesBookUnchanged()
{
    QFETCH(QString, target);
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("folder.txt")));
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    writeFile(first, QStringLiteral(u"第一章 开始\n正文").toUtf8());
    Book book;
    QVERIFY(book.open(first));
    QVERIFY(book.setDefaultOffset(3));
    const QString text = *book.getText();
    QTRY_COMPARE(book.getContents()->size(), 1);

    QVERIFY(!book.open(dir.filePath(target)));
    QCOMPARE(*book.getText(), text);
    QCOMPARE(book.getWords(), text.size());
    QCOMPARE(book.getBookName(false), QStringLiteral("first"));
    QCOMPARE(book.getBookmarkPath(), dir.filePath(QStringLiteral("first.bmk")));
    QCOMPARE(book.getDefaultOffset(), 3);
    QCOMPARE(book.getContents()->size(), 1);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("missing.bmk"))));
}

void TestBook::tooLargeFileFailsCleanly_data()
{
    QTest::addColumn<qint64>("size");
    // 1 << 30 bytes is 1 GiB; the second row is just past 2^31 bytes, and the third is 5 GiB.
    QTest::newRow("decoded text would not fit a QString") << (qint64(1) << 30);
    QTest::newRow("beyond the largest QByteArray") << (qint64(1) << 31) + 10;
    QTest::newRow("offsets beyond 32 bits") << (qint64(5) << 30);
}

void TestBook::tooLargeFileFailsCleanly()
{
    QFETCH(qint64, size);
    const QString small = dir.filePath(QStringLiteral("small.txt"));
    writeFile(small, QByteArray("abc"));
    const QString huge = dir.filePath(QStringLiteral("huge.txt"));
    {
        // Sparse: costs no disk space.
        QFile file(huge);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    Book book;
    QVERIFY(book.open(small));
    // The small book opened before must stay loaded after the refusal.
    QVERIFY(!book.open(huge));
    QCOMPARE(book.openError(), QStringLiteral("文件太大"));
    QCOMPARE(*book.getText(), QStringLiteral("abc"));
    QCOMPARE(book.getBookName(false), QStringLiteral("small"));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("huge.bmk"))));
}

void TestBook::nameIsBaseName_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("name");
    // The name is taken up to the first dot, so "a.b.txt" gives "a"; the bracketed form wraps it
    // in 《 and 》.
    QTest::newRow("two dots") << QStringLiteral("a.b.txt") << QStringLiteral("a");
    QTest::newRow("plain") << QStringLiteral(u"凡人.txt") << QStringLiteral(u"凡人");
    QTest::newRow("no extension") << QStringLiteral("novel") << QStringLiteral("novel");
}

void TestBook::nameIsBaseName()
{
    QFETCH(QString, file);
    QFETCH(QString, name);
    writeFile(dir.filePath(file), QByteArray("text"));
    Book book;
    QVERIFY(book.open(dir.filePath(file)));
    QCOMPARE(book.getBookName(false), name);
    QCOMPARE(book.getBookName(true), QStringLiteral(u"《") + name + QStringLiteral(u"》"));
}

void TestBook::openRemovesCarriageReturns()
{
    // U+4E0D keeps the byte 0x0D in its UTF-16 code unit.
    const QString crlf = QStringLiteral(u"不好\r\n第一章\r\n不\r\n");
    // FF FE marks UTF-16LE; the code units are appended in host order, which matches that mark on
    // a little-endian machine.
    QByteArray utf16 = QByteArray("\xFF\xFE");
    utf16 += QByteArray(reinterpret_cast<const char *>(crlf.utf16()), crlf.size() * 2);
    const QString path = dir.filePath(QStringLiteral("crlf.txt"));
    writeFile(path, utf16);
    Book book;
    QVERIFY(book.open(path));
    // Carriage returns have to be removed from decoded characters: dropping 0x0D bytes would break
    // each 不.
    const QString expected = QStringLiteral(u"不好\n第一章\n不\n");
    QCOMPARE(*book.getText(), expected);
    QCOMPARE(book.getWords(), expected.size());
    QVERIFY(book.hasBook());
}

// Nothing to read: refused, as an empty file is, and no book is opened.
void TestBook::fileWithOnlyMarkIsRefusedAsEmpty()
{
    const QString path = dir.filePath(QStringLiteral("mark.txt"));
    // The three bytes are only a UTF-8 byte order mark, so the decoded text is empty.
    writeFile(path, QByteArray("\xEF\xBB\xBF"));
    Book book;
    QVERIFY(!book.open(path));
    QCOMPARE(book.openError(), QStringLiteral(u"文件是空的"));
    QVERIFY(!book.hasBook());
    QCOMPARE(book.getWords(), 0);
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("mark.bmk"))));
}

void TestBook::largeFilesDecodeAsWhole_data()
{
    QTest::addColumn<QByteArray>("data");
    // Files are read a mebibyte at a time; these cross that boundary.
    const QByteArray line = QStringLiteral(u"　　第二天清晨，他走了。\r\n").toUtf8();
    // The file has 2^20 − 1 bytes of 'a', so the line's first character, three bytes in UTF-8,
    // takes bytes 1048575 to 1048577 and crosses the first mebibyte.
    QByteArray utf8 = QByteArray(1 << 20, 'a').left((1 << 20) - 1) + line;
    for (int i = 0; i < 1000; ++i)
        utf8 += line;
    QTest::newRow("utf8, a character across the boundary") << utf8;
    QTest::newRow("utf8 with mark") << QByteArray("\xEF\xBB\xBF") + utf8;
    // The GBK bytes come only after the first chunk, so the expected text depends on the whole
    // file, not on its start.
    QTest::newRow("invalid only after the first mebibyte")
        << utf8 + QTextCodec::codecForName("GBK")->fromUnicode(QStringLiteral(u"第一章"));
    QTest::newRow("cut in a character at the end") << utf8 + QByteArray("\xE4\xB8");
    const QString wide = QString::fromUtf8(utf8);
    QTest::newRow("utf16le mark")
        << QByteArray("\xFF\xFE") + QByteArray(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
}

void TestBook::largeFilesDecodeAsWhole()
{
    QFETCH(QByteArray, data);
    const QString path = dir.filePath(QStringLiteral("large.txt"));
    writeFile(path, data);
    Book book;
    QVERIFY(book.open(path));
    // The expected text is one decode of the whole data with each \r dropped, so a chunked read
    // must match it exactly.
    QString expected = getCorrectUnicode(data);
    expected.remove(QLatin1Char('\r'));
    QVERIFY(book.getText()->size() > (1 << 19));
    QVERIFY(*book.getText() == expected);
    QCOMPARE(book.getWords(), expected.size());
}

void TestBook::utf8BookWithRareBadBytesStaysUtf8_data()
{
    QTest::addColumn<QList<int>>("at");
    QTest::addColumn<QByteArray>("bad");
    QTest::addColumn<int>("replacements");

    // Bytes inserted at the given byte offsets of a 1.5 MB novel (after
    // ASCII filler from the start of the character there); the file is read
    // a mebibyte at a time.
    QTest::newRow("one stray byte") << QList<int>{8066} << QByteArray("\x80") << 1;
    QTest::newRow("at the very start") << QList<int>{0} << QByteArray("\xFF") << 1;
    QTest::newRow("a cut character across the first mebibyte")
        << QList<int>{(1 << 20) - 1} << QByteArray("\xE4\xB8") << 1;
    QTest::newRow("a GBK pair near the end") << QList<int>{-10} << QByteArray("\xD6\xD0") << 2;
    // A negative offset counts from the end. The replacements total is shared evenly between the
    // insertion sites: 4 sites give 1 each, while the single GBK pair gives 2.
    QTest::newRow("a few scattered") << QList<int>{100, 300000, 900000, 1200000} << QByteArray("\xC3") << 4;
}

void TestBook::utf8BookWithRareBadBytesStaysUtf8()
{
    QFETCH(QList<int>, at);
    QFETCH(QByteArray, bad);
    QFETCH(int, replacements);

    const QString text = bigBook(QStringLiteral(u"风起"), 1500);
    QByteArray data = text.toUtf8();
    QVERIFY(data.size() > (1 << 20) + 1000);
    QString expected = text;
    // From the back, so that earlier offsets stay put.
    std::sort(at.begin(), at.end(), std::greater<int>());
    for (int offset : qAsConst(at)) {
        if (offset < 0)
            offset += data.size();
        int start = offset;
        // Steps back over continuation bytes (10xxxxxx) to the first byte of the character. The
        // filler then pushes the bad bytes to exactly the requested offset without splitting a
        // character. For example, if the offset 8066 lay one byte into a character starting at
        // 8065, one 'a' is inserted before the bad byte.
        while ((uchar(data.at(start)) & 0xC0) == 0x80)
            --start;
        const QByteArray filler(offset - start, 'a');
        // The UTF-16 length of the bytes before start gives the place in expected where the filler
        // and the replacement characters go.
        const int characters = QString::fromUtf8(data.left(start)).size();
        data.insert(start, filler + bad);
        expected.insert(characters, QString::fromLatin1(filler)
                                        + QString(replacements / at.size(), QChar::ReplacementCharacter));
    }
    const QString path = dir.filePath(QStringLiteral("novel.txt"));
    writeFile(path, data);

    Book book;
    QVERIFY(book.open(path));
    QVERIFY(*book.getText() == expected);
    // A bad byte before the first heading makes it no heading.
    QTRY_COMPARE(book.getContents()->size(), at.last() == 0 ? 1499 : 1500);
    // The last heading must still be found after the bad bytes.
    QCOMPARE(book.getContents()->last().title, QStringLiteral(u"第1500章 风起"));
}

void TestBook::traditionalAndSimplifiedBooksOpen_data()
{
    QTest::addColumn<QByteArray>("codec");
    QTest::addColumn<QString>("scene");

    QTest::newRow("big5") << QByteArray("Big5") << kTraditionalScene;
    QTest::newRow("gbk") << QByteArray("GBK") << kSimplifiedScene;
}

// A few hundred chapters with CR LF line breaks: the text and every chapter
// come out.
void TestBook::traditionalAndSimplifiedBooksOpen()
{
    QFETCH(QByteArray, codec);
    QFETCH(QString, scene);

    // The expected text uses \n only, while the file is written with \r\n in the legacy encoding;
    // opening must decode it and drop each \r.
    const QString text = sceneNovel(scene, 300, QStringLiteral("\n"));
    const QString path = dir.filePath(QStringLiteral("scene.txt"));
    writeFile(path, QTextCodec::codecForName(codec)->fromUnicode(QString(text).replace(QStringLiteral("\n"), QStringLiteral("\r\n"))));
    Book book;
    QVERIFY(book.open(path));
    QVERIFY(*book.getText() == text);
    QTRY_COMPARE(book.getContents()->size(), 300);
    QCOMPARE(book.getContents()->at(299).title, QStringLiteral(u"第300章 夜路"));
}

void TestBook::closeKeepsPathAndWords()
{
    const QString path = dir.filePath(QStringLiteral("novel.txt"));
    writeFile(path, QStringLiteral(u"第一章 开始\n正文").toUtf8());
    Book book;
    QVERIFY(book.open(path));
    QTRY_COMPARE(book.getContents()->size(), 1);
    book.close();
    QVERIFY(!book.hasBook());
    QVERIFY(book.getText()->isEmpty());
    QVERIFY(book.getBookName(false).isEmpty());
    // The word count survives close: "第一章 开始\n正文" has 3 + 1 + 2 + 1 + 2 = 9 characters.
    QCOMPARE(book.getWords(), 9);
    QVERIFY(book.getContents()->isEmpty());
    QVERIFY(book.getBookmarks()->isEmpty());
    // The bookmark path is also kept, while the text, name, chapters and bookmarks are cleared.
    QCOMPARE(book.getBookmarkPath(), dir.filePath(QStringLiteral("novel.bmk")));
}

void TestBook::moreHeadingsReadTheOpenBookAgain()
{
    const QString path = dir.filePath(QStringLiteral("novel.txt"));
    writeFile(path, QStringLiteral(u"楔子 血月\r\n　　正文。\r\n第一章 风起\r\n　　正文。\r\n番外一 春日\r\n").toUtf8());
    const auto titles = [](const Book &book) {
        QStringList out;
        for (const Content &c : *book.getContents())
            out << c.title;
        return out;
    };
    const QStringList usual{QStringLiteral(u"第一章 风起")};
    const QStringList all{QStringLiteral(u"楔子 血月"), QStringLiteral(u"第一章 风起"), QStringLiteral(u"番外一 春日")};

    Book book;
    // A new Book starts without the extra headings.
    QVERIFY(!book.moreHeadings());
    QVERIFY(book.open(path));
    book.waitForContents();
    QCOMPARE(titles(book), usual);

    QVERIFY(book.setMoreHeadings(true));
    QVERIFY(book.moreHeadings());
    book.waitForContents();
    QCOMPARE(titles(book), all);
    // The 楔子 heading opens the file, so with more headings the first chapter is at offset 0.
    QCOMPARE(book.getContents()->first().offset, 0);
    // Setting the value it already has returns false and does not reparse.
    QVERIFY(!book.setMoreHeadings(true));
    QCOMPARE(titles(book), all);

    // A later open keeps the choice.
    QVERIFY(book.open(path));
    book.waitForContents();
    QCOMPARE(titles(book), all);

    QVERIFY(book.setMoreHeadings(false));
    book.waitForContents();
    QCOMPARE(titles(book), usual);

    // A closed book has no chapters to read again.
    book.close();
    // The change itself is accepted, but the reparse of a closed book yields no chapters.
    QVERIFY(book.setMoreHeadings(true));
    book.waitForContents();
    QVERIFY(book.getContents()->isEmpty());
}

void TestBook::chapterLookup_data()
{
    QTest::addColumn<int>("pos");
    QTest::addColumn<int>("index");
    // Positions before the first heading still map to chapter 0; only a negative position gives
    // -1, and positions past the last heading map to the last chapter.
    QTest::newRow("before the first") << 0 << 0;
    QTest::newRow("at the first") << 10 << 0;
    QTest::newRow("end of the first") << 499 << 0;
    QTest::newRow("at the second") << 500 << 1;
    QTest::newRow("inside the second") << 501 << 1;
    QTest::newRow("at the last") << 900 << 2;
    QTest::newRow("beyond the last") << 5000 << 2;
    QTest::newRow("negative") << -1 << -1;
}

void TestBook::chapterLookup()
{
    QFETCH(int, pos);
    QFETCH(int, index);
    const QString path = dir.filePath(QStringLiteral("chapters.txt"));
    writeFile(path, textWithHeadingsAt({10, 500, 900}, 1200).toUtf8());
    Book book;
    QVERIFY(book.open(path));
    QTRY_COMPARE(book.getContents()->size(), 3);
    // This checks that the helper really placed the second heading at 500.
    QCOMPARE(book.getContents()->at(1).offset, 500);

    QCOMPARE(book.getContentIndexByPosition(pos), index);
    const Content content = book.getContentByPosition(pos);
    QCOMPARE(content.valid, index >= 0);
    if (index >= 0) {
        QCOMPARE(content.offset, book.getContents()->at(index).offset);
        QCOMPARE(content.title, QStringLiteral(u"第%1章").arg(index + 1));
    }
}

void TestBook::lookupWithoutChapters()
{
    const QString path = dir.filePath(QStringLiteral("plain.txt"));
    writeFile(path, QByteArray("no headings here\nat all\n"));
    Book book;
    // The list stays empty whether or not parsing is done, so the test waits for contentsChanged
    // to know the parse has finished.
    QSignalSpy parsed(&book, &Book::contentsChanged);
    QVERIFY(book.open(path));
    QTRY_VERIFY(parsed.count() > 0);
    QVERIFY(book.getContents()->isEmpty());
    for (const int pos : {-1, 0, 5, 100}) {
        QCOMPARE(book.getContentIndexByPosition(pos), -1);
        QVERIFY(!book.getContentByPosition(pos).valid);
    }
    // Index 0 does not exist here: the result is an invalid Content with a null title and offset
    // 0.
    const Content empty = book.getContentByIndex(0);
    QVERIFY(!empty.valid);
    QVERIFY(empty.title.isNull());
    QCOMPARE(empty.offset, 0);
}

void TestBook::secondOpenDuringParseKeepsOnlySecondChapters()
{
    const QString first = dir.filePath(QStringLiteral("first.txt"));
    const QString second = dir.filePath(QStringLiteral("second.txt"));
    // 20000 chapters keep the first parse running when the second open comes.
    writeFile(first, bigBook(QStringLiteral(u"甲"), 20000).toUtf8());
    writeFile(second, bigBook(QStringLiteral(u"乙"), 3).toUtf8());
    Book book;
    QVERIFY(book.open(first));
    QVERIFY(book.open(second));
    QTRY_COMPARE(book.getContents()->size(), 3);
    // The first parse was stopped and waited for: what it queued is queued now.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(book.getContents()->size(), 3);
    // Every chapter must belong to the second book; none of the first book's chapters may have
    // been let in.
    for (const Content &content : *book.getContents())
        QVERIFY(content.title.endsWith(QStringLiteral(u"乙")));
}

void TestBook::bookDestroyedWhileParsing()
{
    const QString path = dir.filePath(QStringLiteral("big.txt"));
    writeFile(path, bigBook(QStringLiteral(u"甲"), 20000).toUtf8());
    auto book = std::make_unique<Book>();
    QVERIFY(book->open(path));
    // The Book is destroyed right after open, while its parse is still running; the test passes if
    // the posted events below reach nothing.
    book.reset();
    // Nothing the stopped parse queued may reach the destroyed book.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

QTEST_MAIN(TestBook)
#include "tst_book.moc"
