/*
 * Checks that BookmarkWriter merges queued saves per .bmk file: for one path a later SetPosition
 * replaces an earlier one while other kinds of change are kept, and each path keeps its own last
 * place. Two tests go through Book, expecting 300 quick place changes to reach a reopened book and
 * a destroyed Book's place to be on disk without a flush.
 */
#include "book/book.h"
#include "book/bookmarkfile.h"
#include "book/bookmarkwriter.h"
#include "bookmarkfiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Saves leave the page turn at once and land on disk in the background.
class TestBookmarkWriter : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;

    // Fixed title and summary so that only the kind and the offset differ between changes.
    static BookmarkFile::Change change(BookmarkFile::Change::Kind kind, int offset)
    {
        BookmarkFile::Change change;
        change.kind = kind;
        change.bookmark = Bookmark(offset, QStringLiteral("标题"), QStringLiteral("摘要"));
        return change;
    }

    static BookmarkFile::Change place(int offset)
    {
        return change(BookmarkFile::Change::Kind::SetPosition, offset);
    }

private slots:
    void latestPlaceOfAFileWinsAndOtherChangesStay()
    {
        const QString path = dir.filePath("a.bmk");
        // Positions 0 to 49 with an Append of 100 posted after position 20; the expected list {49,
        // 100} shows the latest place in record 0 and the append surviving among merged places.
        for (int i = 0; i < 50; ++i) {
            BookmarkWriter::instance().post(path, place(i));
            if (i == 20)
                BookmarkWriter::instance().post(path, change(BookmarkFile::Change::Kind::Append, 100));
        }
        QCOMPARE(offsetsIn(path), (QList<int>{49, 100}));
    }

    void everyFileGetsItsLastSave()
    {
        const QString first = dir.filePath("first.bmk");
        const QString second = dir.filePath("second.bmk");
        BookmarkWriter::instance().post(first, place(1));
        BookmarkWriter::instance().post(second, place(2));
        // Interleaved posts: the second file's place comes between the first file's two places,
        // and each file still ends with its own last one.
        BookmarkWriter::instance().post(first, place(3));
        BookmarkWriter::instance().flush();
        QCOMPARE(offsetsIn(first), QList<int>{3});
        QCOMPARE(offsetsIn(second), QList<int>{2});
    }

    void reopenedBookSeesItsLastPosition()
    {
        const QString bookPath = dir.filePath("novel.txt");
        QFile text(bookPath);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(500, 'x'));
        text.close();
        {
            Book book;
            QVERIFY(book.open(bookPath));
            // 300 place changes within a scope; the Book is destroyed at the closing brace, and
            // reopening must give 300, the last one, with no flush from the test.
            for (int offset = 1; offset <= 300; ++offset)
                QVERIFY(book.setDefaultOffset(offset));
        }
        Book again;
        QVERIFY(again.open(bookPath));
        QCOMPARE(again.getDefaultOffset(), 300);
    }

    void bookGoingAwayLeavesItsPositionOnDisk()
    {
        const QString bookPath = dir.filePath("short.txt");
        QFile text(bookPath);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write(QByteArray(100, 'y'));
        text.close();
        QString bmk;
        {
            Book book;
            QVERIFY(book.open(bookPath));
            QVERIFY(book.setDefaultOffset(42));
            bmk = book.getBookmarkPath();
        }
        // Read the bytes directly: no flush on this path.
        QFile file(bmk);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QDataStream in(&file);
        qint32 count = 0;
        Bookmark first;
        in >> count >> first;
        QCOMPARE(count, 1);
        QCOMPARE(first.getOffset(), 42);
    }
};

QTEST_GUILESS_MAIN(TestBookmarkWriter)
#include "tst_bookmarkwriter.moc"
