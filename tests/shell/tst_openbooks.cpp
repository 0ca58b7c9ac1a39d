/*
 * Drives MainWindow in this process against books written to a temporary directory, checking each
 * way a book is opened other than the file dialog: the constructor's named book, drag-and-drop,
 * the popup's recent-books submenu, and a book handed over by a later start. init wipes the
 * settings and writes the books, each test builds its own window through openWindow, and cleanup
 * destroys it. The tests judge which book is open from its bookmark path, and judge the recent
 * list from the fileHistory setting. Popups run their own event loop, so the tests act inside them
 * through a ModalWatcher callback or a timer.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "engine/reader.h"
#include "files/filename.h"
#include "hotkeys/hotkey.h"
#include "shell/mainwindow.h"
#include "shell/popupmenu.h"
#include "freshconfig.h"
#include "modalwatcher.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <fcntl.h>
#include <unistd.h>

#include <memory>

// The ways a book reaches the window besides the file dialog: the command
// line, a drop, the recent books submenu and a later start of the program.
class TestOpenBooks : public QObject
{
    Q_OBJECT

private:
    // Holds every book for the whole test object; book() builds paths inside it.
    QTemporaryDir dir;
    std::unique_ptr<MainWindow> window;

    QString book(const QString &name) const { return dir.filePath(name); }

    // Creates parent folders first, so nested names like a/same.txt work, then writes 60 lines
    // that name the file, so each book has content of its own.
    static void writeBook(const QString &path)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 60; ++line)
            file.write(QString("　　%1 的第%2行文字。\n").arg(QFileInfo(path).baseName()).arg(line).toUtf8());
    }

    // The recent-books list as MainWindow stores it in the settings, newest first.
    static QStringList history() { return getConfigIni()->value("fileHistory").toStringList(); }

    // An empty namedBook means no book is named on the command line; the window must be exposed
    // before events and popups are sent to it.
    void openWindow(const QString &namedBook = QString())
    {
        window = std::make_unique<MainWindow>(nullptr, namedBook);
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    }

    // The bookmark path identifies which book is open: novel.txt gives novel.bmk beside it.
    QString openBookmarkPath() const { return window->reader()->getBook()->getBookmarkPath(); }

private slots:
    void init()
    {
        // Fresh settings for every test, then five books: two with the same file name in different
        // folders, and one whose name holds an ampersand.
        removeConfigIni();
        for (const char *name : {"novel.txt", "other.txt", "a/same.txt", "b/same.txt", "R&D.txt"})
            writeBook(book(name));
        const auto ini = getConfigIni();
        ini->setValue("window/rememberWin", true);
        ini->setValue("window/rect", QRect(100, 100, 400, 300));
    }

    void cleanup() { window.reset(); }

    void namedBookWinsOverLastBook()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("window/openLastFile", true);
            // The last book is set up to be reopened, so the test shows that the named book takes
            // its place.
            ini->setValue("fileHistory", QStringList{book("other.txt")});
        }
        openWindow(book("novel.txt"));
        QCOMPARE(openBookmarkPath(), book("novel.bmk"));
        // The named book goes to the front, and the earlier history entry stays behind it.
        QCOMPARE(history(), (QStringList{book("novel.txt"), book("other.txt")}));
    }

    void namedBookThatCannotOpenIsReported()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("window/openLastFile", true);
            ini->setValue("fileHistory", QStringList{book("other.txt")});
        }
        openWindow(book("gone.txt"));
        QVERIFY(!window->reader()->getBook()->hasBook());
        QTRY_VERIFY(window->noticeLabel()->isVisible());
        QVERIFY2(window->noticeLabel()->text().contains("gone.txt"), qPrintable(window->noticeLabel()->text()));
        // A book that failed to open is reported in the notice but is not added to the history.
        QCOMPARE(history(), QStringList{book("other.txt")});
    }

    void drop_data()
    {
        // An empty opened column means the drop must be refused at both the enter and the drop
        // stage.
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("opened");
        const QUrl novel = QUrl::fromLocalFile(book("novel.txt"));
        QTest::newRow("a book") << QList<QUrl>{novel} << QString() << "novel.txt";
        QTest::newRow("a web page, then a book")
            << QList<QUrl>{QUrl("https://example.org/other.txt"), novel} << QString() << "novel.txt";
        QTest::newRow("a folder") << QList<QUrl>{QUrl::fromLocalFile(dir.path())} << QString() << QString();
        QTest::newRow("a file that is gone") << QList<QUrl>{QUrl::fromLocalFile(book("gone.txt"))} << QString()
                                             << QString();
        QTest::newRow("a web page") << QList<QUrl>{QUrl("https://example.org/novel.txt")} << QString() << QString();
        // A path given only as plain text, without URLs, is not taken as a book.
        QTest::newRow("a path as text") << QList<QUrl>{} << book("novel.txt") << QString();
    }

    void drop()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QString, opened);
        openWindow();
        QVERIFY(window->acceptDrops());
        QVERIFY(!window->reader()->getBook()->hasBook());

        QMimeData data;
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        const QPoint middle = window->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // Cleared before sending, so isAccepted afterwards shows only the window's own decision.
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        QCOMPARE(enter.isAccepted(), !opened.isEmpty());

        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        drop.setAccepted(false);
        QApplication::sendEvent(window.get(), &drop);
        QCOMPARE(drop.isAccepted(), !opened.isEmpty());
        // A refused drop must leave the window empty and the history untouched.
        if (opened.isEmpty()) {
            QVERIFY(!window->reader()->getBook()->hasBook());
            QVERIFY(history().isEmpty());
        } else {
            // For novel.txt this expects dir/novel.bmk.
            QCOMPARE(openBookmarkPath(), book(QFileInfo(opened).baseName() + ".bmk"));
            QCOMPARE(history(), QStringList{book(opened)});
        }
    }

    void recentBooks_data()
    {
        // books are names relative to the temporary directory; texts are the menu texts expected
        // for them.
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QList<bool>>("enabled");
        QTest::newRow("none") << QStringList() << QStringList() << QList<bool>();
        QTest::newRow("one gone among others")
            << QStringList{"novel.txt", "gone.txt", "other.txt"} << QStringList{"novel.txt", "gone.txt", "other.txt"}
            << QList<bool>{true, false, true};
        QTest::newRow("same name in two folders")
            << QStringList{"a/same.txt", "novel.txt", "b/same.txt"}
            << QStringList{"a/same.txt", "novel.txt", "b/same.txt"} << QList<bool>{true, true, true};
        // The ampersand is doubled in the action text, so QAction shows it literally instead of
        // making it a shortcut key.
        QTest::newRow("ampersand is no mnemonic") << QStringList{"R&D.txt"} << QStringList{"R&&D.txt"}
                                                  << QList<bool>{true};
        // A directory in the history is listed but disabled, just like a missing file.
        QTest::newRow("a folder is no book") << QStringList{"a"} << QStringList{"a"} << QList<bool>{false};
    }

    void recentBooks()
    {
        QFETCH(QStringList, books);
        QFETCH(QStringList, texts);
        QFETCH(QList<bool>, enabled);
        openWindow();
        PopupMenu menu(window.get());
        QStringList paths;
        for (const QString &name : books)
            paths << book(name);
        menu.setRecentBooks(paths);

        QMenu *recent = menu.recentBooksMenu();
        QCOMPARE(recent->menuAction()->text(), QString("最近打开"));
        // The submenu is disabled when the history is empty.
        QCOMPARE(recent->menuAction()->isEnabled(), !books.isEmpty());
        const QList<QAction *> entries = recent->actions();
        QCOMPARE(entries.size(), books.size());
        for (int i = 0; i < entries.size(); ++i) {
            // A name shared by two books comes with its folder.
            const QString expected =
                texts[i].contains('/') ? QDir::toNativeSeparators(book(texts[i])) : texts[i];
            QCOMPARE(entries[i]->text(), expected);
            QCOMPARE(entries[i]->isEnabled(), enabled[i]);
            QCOMPARE(entries[i]->toolTip(), QDir::toNativeSeparators(paths[i]));
        }
        // Filled again, the list is replaced, not added to.
        menu.setRecentBooks(paths);
        // Calling setRecentBooks a second time with the same three paths must still leave three
        // entries.
        QCOMPARE(recent->actions().size(), books.size());
    }

    // 红楼梦.txt in GBK, as an archive made on Chinese Windows names it.
    QByteArray gbkNamedBook() const
    {
        // The file name is built from raw bytes and created with POSIX open, so the name's bytes
        // reach the file system without any QString decoding.
        const QByteArray path = QFile::encodeName(dir.path()) + "/\xba\xec\xc2\xa5\xc3\xce.txt";
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (fd >= 0) {
            const QByteArray text = QStringLiteral(u"　　第一回　甄士隐梦幻识通灵\n").repeated(40).toUtf8();
            if (::write(fd, text.constData(), size_t(text.size())) != text.size())
                return QByteArray();
            ::close(fd);
        }
        // An empty result tells the caller that the file could not be created or written.
        return fd >= 0 ? path : QByteArray();
    }

    // A file manager's URL keeps the name's bytes percent-encoded.
    void dropOfBookWithGbkNameOpens()
    {
        const QByteArray bytes = gbkNamedBook();
        QVERIFY(!bytes.isEmpty());
        openWindow();
        QMimeData data;
        data.setUrls({QUrl::fromEncoded("file://" + bytes.toPercentEncoding("/"))});
        const QPoint middle = window->rect().center();
        QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        enter.setAccepted(false);
        QApplication::sendEvent(window.get(), &enter);
        // The enter event is accepted even though the name's bytes are not valid UTF-8.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &drop);
        QVERIFY(window->reader()->getBook()->hasBook());
        // The bookmark path's bytes equal the book's bytes with the 4-byte ".txt" replaced by
        // ".bmk".
        QCOMPARE(FileName::toBytes(openBookmarkPath()), bytes.left(bytes.size() - 4) + ".bmk");
        // Polls until the bookmark file exists on disk under those exact bytes.
        QTRY_VERIFY(::access(FileName::toBytes(openBookmarkPath()).constData(), F_OK) == 0);
        QCOMPARE(window->reader()->getBook()->getBookName(false), QStringLiteral(u"��¥��"));
        const QStringList stored = history();
        QCOMPARE(stored.size(), 1);
        // The history keeps the book as a file URL whose percent-decoded path gives back the
        // original bytes.
        QCOMPARE(QByteArray::fromPercentEncoding(QUrl(stored.first()).path(QUrl::FullyEncoded).toLatin1()), bytes);
    }

    // From the settings file through the real popup: its name as far as it
    // reads, enabled (the file is there), and it opens.
    void recentBookWithGbkNameIsShownAndOpens()
    {
        const QByteArray bytes = gbkNamedBook();
        QVERIFY(!bytes.isEmpty());
        {
            const auto ini = getConfigIni();
            // The history is seeded with a plain path followed by the GBK-named book's
            // percent-encoded file URL.
            ini->setValue("fileHistory", QStringList{book("novel.txt"), "file://" + bytes.toPercentEncoding("/")});
        }
        openWindow();
        QStringList shown;
        QStringList tips;
        QList<bool> enabled;
        // popupMenu blocks in the menu's own event loop, so this timer runs inside it, reads the
        // entries of the active popup, opens the second one and closes the menu.
        QTimer::singleShot(100, [&] {
            auto *menu = qobject_cast<PopupMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            const QList<QAction *> entries = menu->recentBooksMenu()->actions();
            for (QAction *entry : entries) {
                shown << entry->text();
                tips << entry->toolTip();
                enabled << entry->isEnabled();
            }
            if (entries.size() == 2)
                entries[1]->trigger();
            menu->close();
        });
        window->popupMenu();
        QCOMPARE(shown, (QStringList{"novel.txt", QStringLiteral(u"��¥��.txt")}));
        QCOMPARE(tips.value(1), QDir::toNativeSeparators(dir.path() + QStringLiteral(u"/��¥��.txt")));
        QCOMPARE(enabled, (QList<bool>{true, true}));
        QVERIFY(window->reader()->getBook()->hasBook());
        QCOMPARE(FileName::toBytes(window->reader()->getBook()->getPath()), bytes);
        QCOMPARE(history().size(), 2);
        // The opened book moves to the front, so novel.txt is now second.
        QCOMPARE(history().value(1), book("novel.txt"));
    }

    void recentBookChosenFromPopupMenuOpens()
    {
        {
            const auto ini = getConfigIni();
            ini->setValue("fileHistory", QStringList{book("novel.txt"), book("gone.txt"), book("other.txt")});
        }
        openWindow();
        QStringList shown;
        QList<bool> enabled;
        // The watcher's callback gets the popup as soon as it is shown; it records the entries and
        // triggers the third one, other.txt.
        const ModalWatcher first(QStringLiteral("PopupMenu"), [&](QWidget *popup) {
            auto *menu = static_cast<PopupMenu *>(popup);
            const QList<QAction *> entries = menu->recentBooksMenu()->actions();
            for (QAction *entry : entries) {
                shown << entry->text();
                enabled << entry->isEnabled();
            }
            if (entries.size() == 3)
                entries[2]->trigger();
            menu->close();
        });
        window->popupMenu();
        QCOMPARE(shown, (QStringList{"novel.txt", "gone.txt", "other.txt"}));
        // gone.txt has no file, so its entry is listed but disabled.
        QCOMPARE(enabled, (QList<bool>{true, false, true}));
        QCOMPARE(openBookmarkPath(), book("other.bmk"));
        // The chosen book moves to the front, and the missing gone.txt keeps its place after the
        // others.
        QCOMPARE(history(), (QStringList{book("other.txt"), book("novel.txt"), book("gone.txt")}));

        // The next popup shows the history as it is now.
        shown.clear();
        enabled.clear();
        const ModalWatcher next(QStringLiteral("PopupMenu"), [&](QWidget *popup) {
            auto *menu = static_cast<PopupMenu *>(popup);
            for (QAction *entry : menu->recentBooksMenu()->actions())
                shown << entry->text();
            menu->close();
        });
        window->popupMenu();
        QCOMPARE(shown, (QStringList{"other.txt", "novel.txt", "gone.txt"}));
    }

    // Chooses the entry of the popup's encoding submenu with the given text
    // (the one ticked is returned before) through the real popup.
    QString chooseEncoding(const QString &entryText)
    {
        // ticked stays empty if no entry is checked, and chosen guards against triggering twice
        // should two entries share the text.
        QString ticked;
        bool chosen = false;
        const ModalWatcher watcher(QStringLiteral("PopupMenu"), [&](QWidget *popup) {
            auto *menu = static_cast<PopupMenu *>(popup);
            for (QAction *entry : menu->encodingMenu()->actions()) {
                if (entry->isChecked())
                    ticked = entry->text();
            }
            for (QAction *entry : menu->encodingMenu()->actions()) {
                if (entry->text() == entryText && !chosen) {
                    chosen = true;
                    entry->trigger();
                }
            }
            menu->close();
        });
        window->popupMenu();
        // Wrapped in a lambda because QVERIFY returns void, which cannot compile in a function
        // that returns QString.
        [&] { QVERIFY2(chosen, qPrintable(entryText)); }();
        return ticked;
    }

    // A traditional line in Big5 among English ones, too little for the
    // guess: read as GBK until Big5 is chosen, at the same place, and so
    // again after a restart until 自动检测 forgets the choice.
    void encodingChosenFromPopupMenuReadsAgainAndStays()
    {
        const QString traditional = QStringLiteral(u"天色漸漸暗了下來，遠處的山巒籠罩在一片薄霧之中。");
        QByteArray data;
        // 300 English lines with a single Big5 line after the third, so detection sees too little
        // Big5 to pick it.
        for (int line = 0; line < 300; ++line) {
            data += QByteArray("Line ") + QByteArray::number(line) + " of the road north along the river.\n";
            if (line == 2)
                data += QTextCodec::codecForName("Big5")->fromUnicode(traditional) + '\n';
        }
        const QString path = book("big5.txt");
        {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(data);
        }
        const QString asGbk = QTextCodec::codecForName("GBK")->toUnicode(data);
        const QString asBig5 = QTextCodec::codecForName("Big5")->toUnicode(data);
        // The two readings must differ, or the test could not tell which encoding was used.
        QVERIFY(asGbk != asBig5);
        // Equal lengths make offset 5000 refer to the same place in both readings.
        QCOMPARE(asGbk.size(), asBig5.size());

        openWindow(path);
        Reader *reader = window->reader();
        QCOMPARE(*reader->getBook()->getText(), asGbk);
        // A place well past the Big5 line, to show that reading the book again keeps the offset.
        reader->jumpToPosition(5000);
        // Before the choice, the ticked entry is automatic detection with GBK shown as its result.
        QCOMPARE(chooseEncoding(QStringLiteral("Big5 (HKSCS)")), QStringLiteral(u"自动检测（GBK）"));
        QCOMPARE(*window->reader()->getBook()->getText(), asBig5);
        QCOMPARE(window->reader()->getCurrentOffset(), 5000);
        // Changing the encoding keeps the same book, so the bookmark path is unchanged.
        QCOMPARE(window->reader()->getBook()->getBookmarkPath(), book("big5.bmk"));

        // A restart reads it in Big5 again, and the popup ticks Big5.
        window.reset();
        openWindow(path);
        QCOMPARE(*window->reader()->getBook()->getText(), asBig5);
        QCOMPARE(window->reader()->getCurrentOffset(), 5000);
        // After the restart the popup ticks Big5; choosing automatic detection reads the book as
        // GBK again.
        QCOMPARE(chooseEncoding(QStringLiteral(u"自动检测")), QStringLiteral("Big5 (HKSCS)"));
        QCOMPARE(*window->reader()->getBook()->getText(), asGbk);

        window.reset();
        openWindow(path);
        QCOMPARE(*window->reader()->getBook()->getText(), asGbk);
        // The stored choice for this book is cleared, so a later start detects the encoding again.
        QVERIFY(ReaderConfig::bookEncoding(path).isEmpty());
    }

    void handedOverBookOpensAndShowsWindow()
    {
        openWindow();
        window->hide();
        // A book handed over while the window is hidden is opened, and the window is shown again.
        window->openHandedOverBook(book("novel.txt"));
        QVERIFY(window->isVisible());
        QCOMPARE(openBookmarkPath(), book("novel.bmk"));
        QCOMPARE(history(), QStringList{book("novel.txt")});

        // A start without a book only brings the window back.
        window->hide();
        // An empty path only shows the window; the open book stays as it was.
        window->openHandedOverBook(QString());
        QVERIFY(window->isVisible());
        QCOMPARE(openBookmarkPath(), book("novel.bmk"));
    }

    void handedOverBookWaitsForDialogsThatHoldTheBook()
    {
        openWindow(book("novel.txt"));
        // Waits until the first page is laid out, so that the find dialog opens on a book that has
        // a page.
        QTRY_VERIFY(window->reader()->getPageLength() > 0);
        QString notice;
        // Runs while the modal FindDialog is open: the book handed over now must be refused with a
        // notice, which is captured before the dialog closes.
        ModalWatcher watcher("FindDialog", [&](QWidget *dialog) {
            window->openHandedOverBook(book("other.txt"));
            notice = window->noticeLabel()->isVisible() ? window->noticeLabel()->text() : QString();
            dialog->close();
        });
        window->onHotkeyPressed(HotKey::FIND);
        // handled confirms that the dialog really appeared and the callback ran.
        QVERIFY(watcher.handled);
        QCOMPARE(notice, QString("关闭对话框后才能打开 other.txt"));
        QCOMPARE(openBookmarkPath(), book("novel.bmk"));
        // The refused book is not opened and not added to the history.
        QCOMPARE(history(), QStringList{book("novel.txt")});
    }
};

QTEST_MAIN(TestOpenBooks)
#include "tst_openbooks.moc"
