/*
 * Exercises bookmark storage end to end: the .bmk path rule, the QDataStream record layout, and
 * how Book reads and rewrites that file while opening, adding, deleting and moving the reading
 * place. Each test works in a freshly emptied temporary folder and saves go through the shared
 * BookmarkWriter, so the helpers flush it before touching files on disk. The expected file holds a
 * qint32 count and then the records, with record 0 the automatic place titled with kAuto and later
 * records the manual bookmarks in the order added. Damaged files are expected to load as far as
 * they parse, be reported once, and be set aside only when first overwritten.
 */
#include "book/book.h"
#include "book/bookmarkfile.h"
#include "book/bookmarkwriter.h"
#include "bookmarkfiles.h"
#include "files/filename.h"

#include <QBuffer>
#include <QTemporaryDir>
#include <QtTest>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Title of the automatic record 0; when the place lies in a chapter, that chapter's title comes
// first and kAuto is appended to it.
const QString kAuto = QStringLiteral(u"（自动保存）");

// QVERIFY and QCOMPARE return only from this helper, so on failure the calling test still runs on
// and fails at a later check.
void writeFile(const QString &path, const QByteArray &data)
{
    BookmarkWriter::instance().flush(); // no earlier save may land on top
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(data), qint64(data.size()));
}

// What is on disk once the writes posted so far have landed.
QByteArray readFile(const QString &path)
{
    BookmarkWriter::instance().flush();
    QFile file(path);
    // A missing file reads as an empty array, so comparing with an empty QByteArray cannot tell a
    // missing file from an empty one.
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    return file.readAll();
}

// Builds the same layout Book writes: a big-endian qint32 count, then each record through
// Bookmark's operator<<; used both for expected bytes and for hand-made damaged files.
QByteArray encodeList(const QList<Bookmark> &list)
{
    QByteArray data;
    QDataStream out(&data, QIODevice::WriteOnly);
    out << qint32(list.size());
    for (const Bookmark &bookmark : list)
        out << bookmark;
    return data;
}

// The stat result is ignored; because st is zero-initialised, a missing file yields inode 0
// instead of garbage.
ino_t inodeOf(const QString &path)
{
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    return st.st_ino;
}

// 30 characters of prose, a chapter at 30 and one at 120.
QString chapteredText()
{
    // Worked layout: the 4-character start is padded to 29, the newline sits at 29, the first
    // heading spans 30..35 and its newline is at 36; padding to 119 puts the second heading at
    // 120.
    QString text = QStringLiteral(u"  序言");
    while (text.size() < 29)
        text += QChar(u'啊');
    text += QStringLiteral(u"\n第一章 风起\n");
    while (text.size() < 119)
        text += QChar(u'甲');
    text += QStringLiteral(u"\n第二章 云涌\n");
    while (text.size() < 400)
        text += QChar(u'乙');
    return text;
}

} // namespace

// Each private slot is run by QtTest as one test; the _data slots feed rows to the slot of the
// same name.
class TestBookmarks : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void pathRule_data();
    void pathRule();
    void workedExampleByteForByte();
    void streamRoundTripAndNullTitle();
    void debugOutput();
    void travelsInVariant();
    void newBookGetsAutomaticRecordFile();
    void bookmarkRecords_data();
    void bookmarkRecords();
    void autoSaveReplacesOnlyRecordZero();
    void countZeroThenManualThenAuto();
    void deleteBookmark_data();
    void deleteBookmark();
    void damagedFileKeepsRecordsBeforeDamage_data();
    void damagedFileKeepsRecordsBeforeDamage();
    void damagedFileIsMovedAsideBeforeOverwrite();
    void earlierDamagedCopyIsKept();
    void damagedCopyOfGbkNamedFileIsMadeOnce();
    void hugeStringLengthIsDamage();
    void saveReplacesFileInsteadOfTruncating();
    void nothingWrittenWithoutOpenBook();
    void previousChaptersNotUsedForNewBook();

private:
    QString bookPath(const QString &name = QStringLiteral("novel.txt")) const;
    // Shared by every test; init empties it first, so files from one test never reach the next.
    QTemporaryDir dir;
};

QString TestBookmarks::bookPath(const QString &name) const
{
    return dir.filePath(name);
}

// Runs before every test function and before each data row, removing the whole folder and creating
// it again.
void TestBookmarks::init()
{
    QVERIFY(dir.isValid());
    QDir(dir.path()).removeRecursively();
    QVERIFY(QDir().mkpath(dir.path()));
}

void TestBookmarks::pathRule_data()
{
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("bookmarks");
    // Rows cover suffix case, no suffix, other suffixes, a .txt in the middle of the name, a .txt
    // folder name that must stay unchanged, and a bare relative name.
    QTest::newRow("txt") << "D/novel.txt" << "D/novel.bmk";
    QTest::newRow("TXT") << "D/novel.TXT" << "D/novel.bmk";
    QTest::newRow("Txt") << "D/novel.Txt" << "D/novel.bmk";
    QTest::newRow("none") << "D/novel" << "D/novel.bmk";
    QTest::newRow("text") << "D/novel.text" << "D/novel.text.bmk";
    QTest::newRow("txt inside") << "D/a.txt.old" << "D/a.bmk.old.bmk";
    QTest::newRow("BMK") << "D/novel.BMK" << "D/novel.BMK.bmk";
    QTest::newRow("txt in a folder name") << "D.txt/novel.txt" << "D.txt/novel.bmk";
    QTest::newRow("relative, no folder") << "novel.txt" << "novel.bmk";
}

void TestBookmarks::pathRule()
{
    QFETCH(QString, book);
    QFETCH(QString, bookmarks);
    QCOMPARE(BookmarkFile::pathForBook(book), bookmarks);
}

void TestBookmarks::workedExampleByteForByte()
{
    // Count 1, offset 0, a 12-byte title that is kAuto, then a 6-byte summary: QDataStream writes
    // a QString as its UTF-16 byte length followed by the units, so "abc" takes 6 bytes.
    const QByteArray expected = QByteArray::fromHex(
        "00000001" "00000000" "0000000C" "FF0881EA52A84FDD5B58FF09" "00000006" "006100620063");
    QCOMPARE(encodeList({Bookmark(0, kAuto, QStringLiteral("abc"))}), expected);

    // The same bytes from a book whose text starts with "abc".
    writeFile(bookPath(), QByteArray("abc"));
    Book book;
    QVERIFY(book.open(bookPath()));
    QCOMPARE(readFile(dir.filePath(QStringLiteral("novel.bmk"))), expected);
}

void TestBookmarks::streamRoundTripAndNullTitle()
{
    const QList<Bookmark> list{Bookmark(-7, QString(), QStringLiteral("x")),
                               Bookmark(123456, QLatin1String(""), QStringLiteral(u"第一章"))};
    const QByteArray data = encodeList(list);
    // Null title: length 0xFFFFFFFF and no bytes; empty title: length 0.
    QCOMPARE(data.mid(4, 12), QByteArray::fromHex("FFFFFFF9" "FFFFFFFF" "00000002"));
    QDataStream in(data);
    qint32 count = 0;
    in >> count;
    QCOMPARE(count, 2);
    for (const Bookmark &original : list) {
        Bookmark read;
        in >> read;
        QCOMPARE(in.status(), QDataStream::Ok);
        QCOMPARE(read.getOffset(), original.getOffset());
        QCOMPARE(read.getTitle(), original.getTitle());
        // QString equality treats null and empty alike, so null-ness needs its own comparison to
        // prove the round trip keeps it.
        QCOMPARE(read.getTitle().isNull(), original.getTitle().isNull());
        QCOMPARE(read.getSummary(), original.getSummary());
    }
}

void TestBookmarks::debugOutput()
{
    QString out;
    QDebug(&out) << Bookmark(5, QStringLiteral("t"), QStringLiteral("s"));
    // QDebug puts a space after each streamed item by default, which gives the spaces before ")"
    // and after it.
    QCOMPARE(out, QStringLiteral("Bookmark(offset: 5 title: \"t\" summary: \"s\" ) "));
}

void TestBookmarks::travelsInVariant()
{
    // QMetaType::type finds a type only once something has registered it by name; a Book is
    // constructed before the check.
    const Book book;
    QVERIFY(QMetaType::type("Bookmark") != QMetaType::UnknownType);
    const QVariant variant = QVariant::fromValue(Bookmark(9, QStringLiteral("t"), QStringLiteral("s")));
    QCOMPARE(variant.typeName(), "Bookmark");
    QCOMPARE(variant.value<Bookmark>().getOffset(), 9);
    QCOMPARE(variant.value<Bookmark>().getSummary(), QStringLiteral("s"));
}

void TestBookmarks::newBookGetsAutomaticRecordFile()
{
    // Starts with an ideographic space and a plain space, then 150 distinct ideographs, so the
    // summary shows trimming: text.left(100) loses its 2 leading spaces and keeps 98 characters.
    QString text = QStringLiteral(u"　 ");
    for (int i = 0; i < 150; ++i)
        text += QChar(u'一' + i);
    writeFile(bookPath(), text.toUtf8());
    Book book;
    QVERIFY(book.open(bookPath()));
    const QList<Bookmark> stored = bookmarksIn(dir.filePath(QStringLiteral("novel.bmk")));
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().getOffset(), 0);
    QCOMPARE(stored.first().getTitle(), kAuto);
    QCOMPARE(stored.first().getSummary(), text.left(100).trimmed());
    QCOMPARE(book.getDefaultOffset(), 0);
    QCOMPARE(book.getBookmarks()->size(), 1);
}

void TestBookmarks::bookmarkRecords_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("summaryStart");

    const QString text = chapteredText();
    // Offset 2 lies before any heading yet is expected to take the first chapter's title.
    QTest::newRow("before the first chapter") << 2 << QStringLiteral(u"第一章 风起") << 2;
    // A bookmark exactly on a heading summarises from 36, the newline after it, which trimming
    // removes, so the summary skips the heading.
    QTest::newRow("at a chapter start") << 30 << QStringLiteral(u"第一章 风起") << 36;
    QTest::newRow("one after a chapter start") << 31 << QStringLiteral(u"第一章 风起") << 31;
    QTest::newRow("inside the second") << 200 << QStringLiteral(u"第二章 云涌") << 200;
    QTest::newRow("near the end") << 395 << QStringLiteral(u"第二章 云涌") << 395;
    // Past the end the title is the last chapter's, and mid yields no characters, so the summary
    // is empty.
    QTest::newRow("past the end") << 1000 << QStringLiteral(u"第二章 云涌") << 1000;
    // A negative place has no chapter title; the automatic title is then just kAuto, since a null
    // string plus kAuto equals kAuto.
    QTest::newRow("negative") << -5 << QString() << -5;
}

void TestBookmarks::bookmarkRecords()
{
    QFETCH(int, offset);
    QFETCH(QString, title);
    QFETCH(int, summaryStart);
    const QString text = chapteredText();
    writeFile(bookPath(), text.toUtf8());
    Book book;
    QVERIFY(book.open(bookPath()));
    // QTRY_COMPARE polls while running the event loop, so chapter contents that are filled in
    // later are waited for instead of failing at once.
    QTRY_COMPARE(book.getContents()->size(), 2);
    QCOMPARE(book.getContents()->at(0).offset, 30);

    // The manual record is appended after record 0, and setDefaultOffset then rewrites record 0 at
    // the same place, giving 2 stored records.
    QVERIFY(book.addBookmark(offset, false));
    QVERIFY(book.setDefaultOffset(offset));
    const QList<Bookmark> stored = bookmarksIn(book.getBookmarkPath());
    QCOMPARE(stored.size(), 2);
    const QString summary = text.mid(summaryStart, 100).trimmed();
    const Bookmark manual = stored.at(1);
    QCOMPARE(manual.getOffset(), offset);
    QCOMPARE(manual.getTitle(), title);
    QCOMPARE(manual.getTitle().isNull(), title.isNull());
    QCOMPARE(manual.getSummary(), summary);
    const Bookmark automatic = stored.at(0);
    QCOMPARE(automatic.getOffset(), offset);
    QCOMPARE(automatic.getTitle(), title + kAuto);
    QCOMPARE(automatic.getSummary(), summary);
    QCOMPARE(book.getDefaultOffset(), offset);
}

void TestBookmarks::autoSaveReplacesOnlyRecordZero()
{
    writeFile(bookPath(), chapteredText().toUtf8());
    Book book;
    QVERIFY(book.open(bookPath()));
    QTRY_COMPARE(book.getContents()->size(), 2);
    // Two bookmarks at 40 and one at 10 show that duplicates are kept and records stay in the
    // order added, not sorted by offset.
    QVERIFY(book.addBookmark(40, false));
    QVERIFY(book.addBookmark(40, false));
    QVERIFY(book.addBookmark(10, false));
    // 150 lies after the heading at 120, so record 0 takes the second chapter's title.
    QVERIFY(book.setDefaultOffset(150));
    const QList<Bookmark> stored = bookmarksIn(book.getBookmarkPath());
    QCOMPARE(stored.size(), 4);
    QCOMPARE(stored.at(0).getOffset(), 150);
    QCOMPARE(stored.at(0).getTitle(), QStringLiteral(u"第二章 云涌") + kAuto);
    QCOMPARE(stored.at(1).getOffset(), 40);
    QCOMPARE(stored.at(2).getOffset(), 40);
    QCOMPARE(stored.at(3).getOffset(), 10);

    // Reopening starts where the reader was.
    Book again;
    QVERIFY(again.open(bookPath()));
    QCOMPARE(again.getDefaultOffset(), 150);
    QCOMPARE(again.getBookmarks()->size(), 4);
}

void TestBookmarks::countZeroThenManualThenAuto()
{
    writeFile(bookPath(), QByteArray("some text"));
    const QString bmk = dir.filePath(QStringLiteral("novel.bmk"));
    // A file holding only count 0: a valid empty list, not damage.
    writeFile(bmk, QByteArray::fromHex("00000000"));
    Book book;
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.getBookmarks()->isEmpty());
    QCOMPARE(book.getDefaultOffset(), 0);
    // Opening a valid empty list leaves the file untouched rather than adding an automatic record.
    QCOMPARE(readFile(bmk), QByteArray::fromHex("00000000"));
    // With no record 0 loaded, the first added bookmark is expected to become the default place
    // too.
    QVERIFY(book.addBookmark(5, false));
    QCOMPARE(book.getDefaultOffset(), 5);
    QVERIFY(book.setDefaultOffset(2));
    const QList<Bookmark> stored = bookmarksIn(bmk);
    // Only one record remains on disk, the automatic one at 2; the text has no headings, so its
    // title is bare kAuto.
    QCOMPARE(stored.size(), 1);
    QCOMPARE(stored.first().getOffset(), 2);
    QCOMPARE(stored.first().getTitle(), kAuto);
    // A file with count 0 is not damaged: nothing set aside.
    QVERIFY(!QFile::exists(bmk + QStringLiteral(".damaged")));
}

void TestBookmarks::deleteBookmark_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("result");
    QTest::addColumn<QList<int>>("remaining");
    // The list before deleting is offsets 0 (automatic), 10 and 20; "negative" returns true while
    // removing nothing.
    QTest::newRow("middle") << 1 << true << QList<int>{0, 20};
    QTest::newRow("last") << 2 << true << QList<int>{0, 10};
    QTest::newRow("equal to count") << 3 << false << QList<int>{0, 10, 20};
    QTest::newRow("negative") << -1 << true << QList<int>{0, 10, 20};
}

void TestBookmarks::deleteBookmark()
{
    QFETCH(int, index);
    QFETCH(bool, result);
    QFETCH(QList<int>, remaining);
    // 31 characters, so offsets 10 and 20 lie inside the text.
    writeFile(bookPath(), QByteArray("0123456789012345678901234567890"));
    Book book;
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.addBookmark(10, false));
    QVERIFY(book.addBookmark(20, false));
    const QString bmk = book.getBookmarkPath();
    // Every write replaces the file: a new inode shows whether delete wrote.
    const QByteArray before = readFile(bmk);
    const ino_t inode = inodeOf(bmk);

    QCOMPARE(book.deleteBookmark(index), result);
    QList<int> offsets;
    for (const Bookmark &bookmark : *book.getBookmarks())
        offsets << bookmark.getOffset();
    QCOMPARE(offsets, remaining);
    if (result) {
        QList<int> stored;
        for (const Bookmark &bookmark : bookmarksIn(bmk))
            stored << bookmark.getOffset();
        QCOMPARE(stored, remaining);
    } else {
        // Same bytes and same inode together prove a failed delete did not rewrite the file at
        // all.
        QCOMPARE(readFile(bmk), before);
        QCOMPARE(inodeOf(bmk), inode);
    }
}

void TestBookmarks::damagedFileKeepsRecordsBeforeDamage_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QList<int>>("kept");
    const QByteArray two = encodeList({Bookmark(42, QStringLiteral("t"), QStringLiteral("s")),
                                       Bookmark(77, QStringLiteral("u"), QStringLiteral("v"))});
    // A count of 3 or -1 over two whole records still keeps both, so the count does not limit what
    // is read.
    QTest::newRow("count above records") << QByteArray::fromHex("00000003") + two.mid(4) << QList<int>{42, 77};
    QTest::newRow("negative count") << QByteArray::fromHex("FFFFFFFF") + two.mid(4) << QList<int>{42, 77};
    // Dropping the last byte breaks only the second record, so the first (offset 42) survives.
    QTest::newRow("cut in the second record") << two.left(two.size() - 1) << QList<int>{42};
    QTest::newRow("cut in the count") << QByteArray::fromHex("0000") << QList<int>{};
    QTest::newRow("empty file") << QByteArray() << QList<int>{};
    // Title length 3 is an odd byte count for UTF-16 units, expected to be damage in the first
    // record, so nothing is kept.
    QTest::newRow("odd string length") << QByteArray::fromHex("00000001" "00000000" "00000003" "00410042")
                                       << QList<int>{};
}

void TestBookmarks::damagedFileKeepsRecordsBeforeDamage()
{
    QFETCH(QByteArray, content);
    QFETCH(QList<int>, kept);
    // Long enough that the kept places lie inside the text.
    writeFile(bookPath(), QByteArray("some text ").repeated(10));
    const QString bmk = dir.filePath(QStringLiteral("novel.bmk"));
    writeFile(bmk, content);
    Book book;
    QSignalSpy told(&book, &Book::bookmarkProblem);
    QVERIFY(book.open(bookPath()));
    QList<int> offsets;
    for (const Bookmark &bookmark : *book.getBookmarks())
        offsets << bookmark.getOffset();
    QCOMPARE(offsets, kept);
    // With nothing kept, kept.value(0) is 0, the expected default place.
    QCOMPARE(book.getDefaultOffset(), kept.value(0));
    QCOMPARE(told.size(), 1);
    QVERIFY(told.first().first().toString().contains(QStringLiteral("novel.bmk")));
    // Told once per book and run, however often it is opened again.
    QVERIFY(book.open(bookPath()));
    QCOMPARE(told.size(), 1);
    // Loading writes nothing.
    QCOMPARE(readFile(bmk), content);
    // No copy is set aside on load; that happens only when the file is first overwritten.
    QVERIFY(!QFile::exists(bmk + QStringLiteral(".damaged")));
}

// The copy is found again by the folder's own bytes: a name that is no
// UTF-8 (红楼梦.bmk in GBK) is missing from Qt's listing.
void TestBookmarks::damagedCopyOfGbkNamedFileIsMadeOnce()
{
    const QByteArray folder = QFile::encodeName(dir.path());
    const QByteArray name = "\xba\xec\xc2\xa5\xc3\xce.bmk";
    const QByteArray bmk = folder + '/' + name;
    // POSIX open with the raw bytes keeps the non-UTF-8 name as it is instead of passing it
    // through Qt's name conversion.
    const int fd = ::open(bmk.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    QVERIFY(fd >= 0);
    const QByteArray damaged = QByteArrayLiteral("\0\0\0\x03" "not records");
    QCOMPARE(::write(fd, damaged.constData(), size_t(damaged.size())), ssize_t(damaged.size()));
    ::close(fd);
    // Three calls must each succeed yet leave a single copy, not .damaged.2 or .damaged.3.
    for (int run = 0; run < 3; ++run)
        QVERIFY(BookmarkFile::moveAside(FileName::fromBytes(bmk)));
    QList<QByteArray> copies;
    DIR *const listing = ::opendir(folder.constData());
    QVERIFY(listing);
    // readdir returns names as raw bytes, so the GBK name can be matched byte for byte.
    while (const dirent *entry = ::readdir(listing)) {
        if (QByteArray(entry->d_name).startsWith(name + ".damaged"))
            copies << QByteArray(entry->d_name);
    }
    ::closedir(listing);
    QCOMPARE(copies, QList<QByteArray>{name + ".damaged"});
}

void TestBookmarks::damagedFileIsMovedAsideBeforeOverwrite()
{
    writeFile(bookPath(), QByteArray("some text"));
    const QString bmk = dir.filePath(QStringLiteral("novel.bmk"));
    const QByteArray damaged =
        QByteArray::fromHex("00000009") + encodeList({Bookmark(42, "t", "s"), Bookmark(50, "u", "v")}).mid(4);
    writeFile(bmk, damaged);
    Book book;
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.setDefaultOffset(3));
    // The first write after loading a damaged file puts its exact old bytes in the .damaged copy.
    QCOMPARE(readFile(bmk + QStringLiteral(".damaged")), damaged);
    // The records before the damage stay, the place among them.
    QCOMPARE(bookmarksIn(bmk).size(), 2);
    QCOMPARE(bookmarksIn(bmk).first().getOffset(), 3);
    QCOMPARE(bookmarksIn(bmk).at(1).getOffset(), 50);
    // Only the first overwrite moves the file aside.
    QVERIFY(book.setDefaultOffset(4));
    QCOMPARE(readFile(bmk + QStringLiteral(".damaged")), damaged);
    QCOMPARE(bookmarksIn(bmk).first().getOffset(), 4);
}

void TestBookmarks::earlierDamagedCopyIsKept()
{
    writeFile(bookPath(), QByteArray("some text"));
    const QString bmk = dir.filePath(QStringLiteral("novel.bmk"));
    writeFile(bmk + QStringLiteral(".damaged"), QByteArray("older"));
    // "newer" is too short to hold a count, so it is damaged.
    writeFile(bmk, QByteArray("newer"));
    Book book;
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.setDefaultOffset(1));
    QCOMPARE(readFile(bmk + QStringLiteral(".damaged")), QByteArray("older"));
    // An existing .damaged copy is never overwritten; the next copy takes the .2 suffix.
    QCOMPARE(readFile(bmk + QStringLiteral(".damaged.2")), QByteArray("newer"));
}

void TestBookmarks::hugeStringLengthIsDamage()
{
    // A title said to be almost 4 GB long in a file of a few bytes.
    const QByteArray content = QByteArray::fromHex("00000001" "00000005" "FFFFFFFE" "0041");
    QBuffer buffer;
    buffer.setData(content);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    QDataStream in(&buffer);
    qint32 count = 0;
    Bookmark bookmark;
    in >> count >> bookmark;
    QVERIFY(in.status() != QDataStream::Ok);
    QVERIFY(bookmark.getTitle().isEmpty());

    writeFile(bookPath(), QByteArray("some text"));
    writeFile(dir.filePath(QStringLiteral("novel.bmk")), content);
    Book book;
    // The book still opens; the unreadable record just leaves the list empty.
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.getBookmarks()->isEmpty());
}

void TestBookmarks::saveReplacesFileInsteadOfTruncating()
{
    writeFile(bookPath(), QByteArray("some text"));
    Book book;
    QVERIFY(book.open(bookPath()));
    QVERIFY(book.addBookmark(4, false));
    const QString bmk = book.getBookmarkPath();
    const QByteArray before = readFile(bmk);
    // A reader that holds the old file still sees it whole after the save:
    // the new content went to a new file that replaced it in one step.
    QFile old(bmk);
    QVERIFY(old.open(QIODevice::ReadOnly));
    QVERIFY(book.setDefaultOffset(7));
    QCOMPARE(old.readAll(), before);
    QCOMPARE(bookmarksIn(bmk).first().getOffset(), 7);
    // Only the book and its .bmk are left, so the replacement leaves no temporary or extra copy
    // behind.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(), 2);
}

void TestBookmarks::nothingWrittenWithoutOpenBook()
{
    writeFile(bookPath(), QByteArray("some text"));
    const QString bmk = dir.filePath(QStringLiteral("novel.bmk"));
    Book book;
    // Without an open book, saves fail and nothing is created, not even a file named ".bmk" from
    // an empty book name.
    QVERIFY(!book.setDefaultOffset(3));
    QVERIFY(!book.addBookmark(3, false));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral(".bmk"))));
    QVERIFY(QDir(dir.path()).entryList(QDir::Files).size() == 1);

    QVERIFY(book.open(bookPath()));
    QVERIFY(book.setDefaultOffset(5));
    const QByteArray saved = readFile(bmk);
    book.close();
    QVERIFY(!book.setDefaultOffset(0));
    QVERIFY(!book.addBookmark(0, true));
    QVERIFY(!book.addBookmark(1, false));
    // deleteBookmark(-1) is true on an open book but false once closed.
    QVERIFY(!book.deleteBookmark(-1));
    // Must not write: the file keeps the bytes saved before close.
    book.saveBookmark();
    QCOMPARE(readFile(bmk), saved);
    QVERIFY(book.getBookmarks()->isEmpty());
}

void TestBookmarks::previousChaptersNotUsedForNewBook()
{
    writeFile(bookPath(QStringLiteral("a.txt")), chapteredText().toUtf8());
    writeFile(bookPath(QStringLiteral("b.txt")), QByteArray("plain text without chapters"));
    Book book;
    QVERIFY(book.open(bookPath(QStringLiteral("a.txt"))));
    QTRY_COMPARE(book.getContents()->size(), 2);
    QVERIFY(book.open(bookPath(QStringLiteral("b.txt"))));
    // The text of b has no headings, so the automatic title must not take a chapter title left
    // over from a.
    QCOMPARE(book.getBookmarks()->first().getTitle(), kAuto);
    QCOMPARE(bookmarksIn(dir.filePath(QStringLiteral("b.bmk"))).first().getTitle(), kAuto);
}

QTEST_MAIN(TestBookmarks)
#include "tst_bookmarks.moc"
