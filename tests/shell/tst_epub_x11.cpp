#include "programunderx11.h"

#include "book/book.h"
#include "epubfiles.h"

#include <QTemporaryDir>
#include <QtTest>

#include <csignal>

// An EPUB book in the whole program under a real X server: named on the
// command line, turned, bookmarked, and found at its place after a restart.
class TestEpubX11 : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir books;
    QString bookPath;

    QList<Bookmark> savedBookmarks() const
    {
        Book book;
        book.open(bookPath);
        return *book.getBookmarks();
    }

    int savedOffset() const
    {
        const QList<Bookmark> list = savedBookmarks();
        return list.isEmpty() ? -1 : list.first().getOffset();
    }

    static void key(const QString &keys) { ProgramUnderX11::xdotool({"key", keys}); }

    static void endThroughEventLoop(ProgramUnderX11 &reader)
    {
        QProcess &program = reader.program();
        QCOMPARE(::kill(pid_t(program.processId()), SIGTERM), 0);
        QTRY_COMPARE(program.state(), QProcess::NotRunning);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    }

private slots:
    void init()
    {
        QStringList chapters;
        for (int chapter = 1; chapter <= 3; ++chapter) {
            QString body = QStringLiteral(u"<h1>第%1章 远行</h1>").arg(chapter);
            for (int line = 0; line < 60; ++line)
                body += QStringLiteral(u"<p>第%1行，窗口里一页放不下<b>这么多</b>的文字。</p>").arg(line);
            chapters.append(body);
        }
        bookPath = books.filePath("novel.epub");
        QFile::remove(books.filePath("novel.epub.bmk"));
        QVERIFY(writeZip(bookPath, simpleBook(chapters)));
    }

    // A second start hands the book to the running window.
    void secondStartHandsTheBookOver()
    {
        ProgramUnderX11 reader;
        QVERIFY(reader.start());
        QVERIFY(!QFile::exists(books.filePath("novel.epub.bmk")));
        const auto second = reader.startAgain({bookPath});
        QCOMPARE(second->exitCode(), 0);
        QTRY_VERIFY(QFile::exists(books.filePath("novel.epub.bmk")));
        QTRY_COMPARE(reader.settings()->value("fileHistory").toStringList(), QStringList{bookPath});
        QVERIFY(reader.waitForText());
        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader.window()});
        key("Right");
        QTRY_VERIFY(savedOffset() > 0);
        endThroughEventLoop(reader);
    }

    void openTurnBookmarkAndResume()
    {

        ProgramUnderX11 reader;
        {
            const auto ini = reader.settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", QRect(100, 100, 400, 300));
            ini->setValue("window/openLastFile", true);
        }
        QVERIFY(reader.start(QStringLiteral("墨隐阅读器"), {bookPath}));
        QTRY_VERIFY(QFile::exists(books.filePath("novel.epub.bmk")));
        QTRY_COMPARE(reader.settings()->value("fileHistory").toStringList().value(0), bookPath);
        // The first page is laid out once the window has painted and the
        // relayout delay has passed; a turn before that has no page to turn.
        QVERIFY(reader.waitForText());
        QCOMPARE(savedOffset(), 0);

        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader.window()});
        key("Right");
        QTRY_VERIFY(savedOffset() > 0);
        key("Right");
        const int first = savedOffset();
        QTRY_VERIFY(savedOffset() > first);
        const int place = savedOffset();

        key("v");
        QTRY_COMPARE(savedBookmarks().size(), 2);
        QCOMPARE(savedBookmarks().at(1).getOffset(), place);
        // The message that says so.
        ProgramUnderX11::xdotool({"sleep", "0.3", "key", "Return"});
        endThroughEventLoop(reader);
        QCOMPARE(savedOffset(), place);

        // Started again with no book named: the last one, at its place.
        QVERIFY(reader.start());
        QVERIFY(reader.waitForText());
        QCOMPARE(savedOffset(), place);
        ProgramUnderX11::xdotool({"windowfocus", "--sync", reader.window()});
        key("Right");
        // From page 0 the turn would land on the first page's end, which is
        // where page 2 began: this one starts further on.
        QTRY_VERIFY(savedOffset() > place);
        key("Left");
        QTRY_COMPARE(savedOffset(), place);
        QCOMPARE(savedBookmarks().at(1).getOffset(), place);
        endThroughEventLoop(reader);
    }
};

QTEST_MAIN(TestEpubX11)
#include "tst_epub_x11.moc"
