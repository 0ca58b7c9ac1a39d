/*
 * Tests the reader's main window through its hotkey codes, mouse and wheel events, popup menu,
 * notice label and update dialog. Before each test, init writes a three-chapter UTF-8 novel into a
 * temporary folder, resets the settings file to a remembered 400×300 window, shows a MainWindow,
 * opens the book and waits for the first page to be laid out; cleanup destroys the window.
 * messageFrom and laterMessageFrom catch modal boxes through ModalAnswerer, and ModalWatcher acts
 * on named dialogs once they come up, so tests can check texts without blocking. Tests that tamper
 * with novel.bmk first flush the shared BookmarkWriter, so no pending write meets the tampered
 * file.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "shell/deviceid.h"
#include "shell/mainwindow.h"
#include "shell/popupmenu.h"
#include "urlrecorder.h"
#include "whatsnewdlg.h"
#include "book/bookmarkwriter.h"
#include "bookmarkfiles.h"
#include "freshconfig.h"
#include "modalanswerer.h"
#include "shownwindow.h"

#include <QAction>
#include <QDataStream>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <QLabel>
#include <functional>
#include <sys/stat.h>


class TestCommands : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object, so the book, its .bmk file, the lock file and the fifo all
    // sit in one folder shared by every test.
    QTemporaryDir dir;
    QString bookPath;
    // Rebuilt by init and dropped by cleanup, so no test sees another's window state.
    std::unique_ptr<MainWindow> window;

    // Runs action and answers the first modal box it raises; returns the
    // box's title and text, or an empty pair when none appeared.
    static QPair<QString, QString> messageFrom(const std::function<void()> &action)
    {
        // Built before the action runs, so a box raised inside it is already caught.
        const ModalAnswerer answerer;
        action();
        // A box asked for in passing comes up once what is queued has run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // An empty pair leaves both strings empty, which the tests check through
        // seen.second.isEmpty().
        if (answerer.boxes.isEmpty())
            return {};
        return {answerer.boxes[0].title, answerer.boxes[0].text};
    }

    // The same for a box that comes once the writer behind the window is
    // done: a bookmark is confirmed once it is on disk.
    static QPair<QString, QString> laterMessageFrom(const std::function<void()> &action)
    {
        const ModalAnswerer answerer;
        action();
        // qWaitFor keeps the event loop running for up to 10 seconds; on a timeout the empty pair
        // makes the caller's comparisons fail instead of waiting forever.
        if (!QTest::qWaitFor([&answerer] { return !answerer.boxes.isEmpty(); }, 10000))
            return {};
        return {answerer.boxes[0].title, answerer.boxes[0].text};
    }

    // Each of the three chapters is a heading plus 40 indented lines, enough for several pages, so
    // tests can move page by page and chapter by chapter.
    void writeBook()
    {
        QString text;
        for (int chapter = 1; chapter <= 3; ++chapter) {
            text += QString("第%1章 第%1个标题\n").arg(chapter);
            for (int line = 0; line < 40; ++line)
                text += QString("　　这是第%1章里的第%2行文字，用来把页面填满。\n").arg(chapter).arg(line);
        }
        QFile file(bookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    // Valid only between init and cleanup, while window is set.
    Reader *reader() const { return window->reader(); }

private slots:
    void init()
    {
        // Removing the settings file first keeps values written by an earlier test out of this
        // one.
        removeConfigIni();
        bookPath = dir.filePath("novel.txt");
        QFile::remove(dir.filePath("novel.bmk"));
        writeBook();
        {
            const auto ini = getConfigIni();
            ini->setValue("window/rememberWin", true);
            // The 400×300 size is the size centreArithmetic centres.
            ini->setValue("window/rect", QRect(100, 100, 400, 300));
        }
        window = std::make_unique<MainWindow>();
        QVERIFY(showLaidOut(*window));
        window->openBook(bookPath);
        // The page length stays 0 until the shown window has laid out its first page, hence the
        // polling.
        QTRY_VERIFY(reader()->getPageLength() > 0);
    }

    void cleanup() { window.reset(); }

    void endMessages_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("atEnd");
        QTest::addColumn<QString>("message");
        QTest::newRow("back on first page") << int(HotKey::BACK) << false << "已是首页";
        QTest::newRow("global back on first page") << int(HotKey::BACK_G) << false << "已是首页";
        QTest::newRow("next on last page") << int(HotKey::NEXT) << true << "已是末页";
        QTest::newRow("back chapter in first chapter") << int(HotKey::BACK_CHAPTER) << false << "已是第一章";
        QTest::newRow("next chapter in last chapter") << int(HotKey::NEXT_CHAPTER_G) << true << "已是最后一章";
    }

    // Each row starts either on the first page or, when atEnd is set, on the last; the command
    // must refuse with a box titled 提示 and leave the offset alone.
    void endMessages()
    {
        QFETCH(int, code);
        QFETCH(bool, atEnd);
        QFETCH(QString, message);
        if (atEnd) {
            // nextPage returns false once no page follows, so this loop stops on the last page.
            while (reader()->nextPage()) {
            }
        }
        const int before = reader()->getCurrentOffset();
        const auto seen = messageFrom([&] { window->onHotkeyPressed(code); });
        QCOMPARE(seen.first, QString("提示"));
        QCOMPARE(seen.second, message);
        QCOMPARE(reader()->getCurrentOffset(), before);
    }

    // A code ending in _G must move the reader exactly as its plain counterpart does.
    void globalCodeActsLikeWindowCode()
    {
        // For example, with a first page of 500 characters and a second of 480, the offsets go 500
        // after NEXT_G and 980 after NEXT, and after BACK_G the current offset plus the new page's
        // length must again equal 980.
        const int first = reader()->getPageLength();
        window->onHotkeyPressed(HotKey::NEXT_G);
        QCOMPARE(reader()->getCurrentOffset(), first);
        const int second = reader()->getPageLength();
        window->onHotkeyPressed(HotKey::NEXT);
        QCOMPARE(reader()->getCurrentOffset(), first + second);
        window->onHotkeyPressed(HotKey::BACK_G);
        // Back lands on a page that ends where the one left began.
        QCOMPARE(reader()->getCurrentOffset() + reader()->getPageLength(), first + second);
    }

    void codesWithoutActionDoNothing_data()
    {
        QTest::addColumn<int>("code");
        // Codes with no command behind them; each must raise no box, keep the window shown and
        // stay on the first page.
        for (int code : {0, -8, 19, 100, 101 + 14, 119, 208})
            QTest::newRow(qPrintable(QString::number(code))) << code;
    }

    void codesWithoutActionDoNothing()
    {
        QFETCH(int, code);
        const auto seen = messageFrom([&] { window->onHotkeyPressed(code); });
        QVERIFY(seen.second.isEmpty());
        QVERIFY(window->isVisible());
        QCOMPARE(reader()->getCurrentOffset(), 0);
    }

    void exitClosesWindow()
    {
        window->onHotkeyPressed(HotKey::EXIT);
        QVERIFY(!window->isVisible());
    }

    void hideAndShow()
    {
        window->onHotkeyPressed(HotKey::HIDE_G);
        QVERIFY(window->isHidden());
        window->onHotkeyPressed(HotKey::SHOW);
        QVERIFY(window->isVisible());
    }

    void centreArithmetic()
    {
        // The expected point is the rectangle's centre, (719, 462) as QRect::center() gives it for
        // these corners, less half the size, (200, 150): (519, 312).
        QCOMPARE(MainWindow::centredTopLeft(QRect(QPoint(0, 25), QPoint(1439, 899)), QSize(400, 300)),
                 QPoint(519, 312));
    }

    // Centring must also show a hidden window, and place it by the same arithmetic on the primary
    // screen's available area.
    void centreBringsHiddenWindowBack()
    {
        window->hide();
        window->onHotkeyPressed(HotKey::CENTER_WIN_G);
        QVERIFY(window->isVisible());
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(window->pos(), MainWindow::centredTopLeft(screen, window->size()));
    }

    void addBookmarkConfirms()
    {
        window->onHotkeyPressed(HotKey::NEXT);
        const auto seen = laterMessageFrom([&] { window->onHotkeyPressed(HotKey::ADD_BOOKMARK_G); });
        QCOMPARE(seen.first, QString("提示"));
        QCOMPARE(seen.second, QString("书签添加成功"));
        // Opening the book already left one record, so adding one makes two; the new one sits at
        // index 1, at the offset one page in.
        QCOMPARE(reader()->getBook()->getBookmarks()->size(), 2);
        QCOMPARE(reader()->getBook()->getBookmarks()->at(1).getOffset(), reader()->getCurrentOffset());
    }

    void addBookmarkThatCannotBeSavedSaysWhy()
    {
        // A folder where the bookmark file should be: nothing can be saved.
        BookmarkWriter::instance().flush();
        // A folder in the bookmark file's place makes every save fail, and the message must give
        // the reason.
        const QString bmk = dir.filePath("novel.bmk");
        QVERIFY(QFile::remove(bmk));
        QVERIFY(QDir().mkdir(bmk));
        const auto seen = laterMessageFrom([&] { window->onHotkeyPressed(HotKey::ADD_BOOKMARK); });
        // The folder goes before the checks, so a failing check does not leave it in place of the
        // file for later tests.
        QVERIFY(QDir().rmdir(bmk));
        QCOMPARE(seen.second, QString("书签添加失败：书签文件不是普通文件"));
        // The failed bookmark is not kept in memory either: still the single record from opening.
        QCOMPARE(reader()->getBook()->getBookmarks()->size(), 1);
    }

    // Another program holds the bookmark file's lock for ten seconds: the
    // window goes on answering meanwhile, says why the bookmark waits, and
    // confirms it only once it is on disk.
    void lockHeldElsewhereLeavesTheWindowAnswering()
    {
        BookmarkWriter::instance().flush();
        const QString bmk = dir.filePath("novel.bmk");
        // The lock file the program is expected to take next to the bookmark file.
        const QString lockFile = dir.filePath(".novel.bmk.lock");
        QProcess holder;
        // flock holds an exclusive lock on that file for as long as sleep runs, that is ten
        // seconds.
        holder.start("flock", {"--exclusive", lockFile, "sleep", "10"});
        QVERIFY(holder.waitForStarted());
        // With --nonblock, flock exits 1 when the lock is held, so this waits until the holder
        // really has the lock before the bookmark is asked for.
        QTRY_VERIFY(QProcess::execute("flock", {"--nonblock", lockFile, "true"}) == 1);

        const ModalAnswerer answerer;
        // The probe fires every 10 ms; the longest gap between two of its ticks shows how long the
        // window's event loop stood still.
        QElapsedTimer sinceLastTick;
        qint64 longestStall = 0;
        int ticks = 0;
        QTimer probe;
        probe.setInterval(10);
        connect(&probe, &QTimer::timeout, [&] {
            longestStall = qMax(longestStall, sinceLastTick.restart());
            ++ticks;
        });
        sinceLastTick.start();
        probe.start();

        // Kept so the final check can find the bookmark at the place it was asked for, five pages
        // before the end position.
        const int marked = reader()->getCurrentOffset();
        window->onHotkeyPressed(HotKey::ADD_BOOKMARK);
        for (int turn = 0; turn < 5; ++turn) {
            // Each turn comes once the window has gone round its loop a few times.
            const int before = ticks;
            // At least five ticks between presses show that the loop ran between them.
            QTRY_VERIFY(ticks >= before + 5);
            window->onHotkeyPressed(HotKey::NEXT);
        }
        // The notice must name the file as held by another program within 5 seconds, while the
        // holder still runs and before any box appears.
        QTRY_VERIFY_WITH_TIMEOUT(window->noticeLabel()->isVisible()
                                     && window->noticeLabel()->text().contains("被另一个程序占用"),
                                 5000);
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(holder.state(), QProcess::Running);
        {
            // Still the one record it had: nothing got past the lock.
            QFile file(bmk);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QDataStream in(&file);
            // The file starts with a qint32 record count; 1 means only the record from opening is
            // there, so neither the bookmark nor the page turns got past the lock.
            qint32 count = 0;
            in >> count;
            QCOMPARE(count, 1);
        }

        // 20 seconds is well past the holder's ten-second sleep, so the box comes only once the
        // lock is let go.
        QTRY_VERIFY_WITH_TIMEOUT(!answerer.boxes.isEmpty(), 20000);
        probe.stop();
        QCOMPARE(answerer.boxes[0].text, QString("书签添加成功"));
        // Written once the holder let go, not before.
        QVERIFY(holder.state() == QProcess::NotRunning || holder.waitForFinished(1000));
        // A wait for the lock would stand the window still for seconds; a
        // busy machine's scheduling and the page turns' own work take tens
        // of milliseconds.
        qInfo("longest stall of the window: %lld ms", longestStall);
        QVERIFY2(longestStall < 1000, qPrintable(QString("the window stood still for %1 ms").arg(longestStall)));
        const QList<int> offsets = offsetsIn(bmk);
        // Two records in this order: the reading place, now five pages on, then the bookmark at
        // marked.
        QCOMPARE(offsets, (QList<int>{reader()->getCurrentOffset(), marked}));
    }

    // A note made while the window is being built, before it has its size,
    // stands where a later one does: over the foot of the page, whole.
    void startUpNoteIsLaidOutLikeLaterOnes()
    {
        window.reset();
        // The window is built with a file that does not exist, so the notice is made before the
        // window has its size.
        window = std::make_unique<MainWindow>(nullptr, dir.filePath("missing.txt"));
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        QLabel *note = window->noticeLabel();
        QVERIFY(note->isVisible());
        const QString text = note->text();
        QCOMPARE(text, QString("无法打开 missing.txt：文件不存在"));
        const QRect atStart = note->geometry();
        const QRect page = window->centralWidget()->rect();
        // The note keeps 2 pixels clear at each side and at the foot: a 400-pixel-wide page gives
        // a 396-pixel-wide note.
        QCOMPARE(atStart.width(), page.width() - 4);
        QCOMPARE(atStart.bottom(), page.bottom() - 2);
        QVERIFY(atStart.height() >= note->heightForWidth(atStart.width()));
        // Showing the same text again, after layout, must give the very same geometry.
        window->showNotice(text);
        QCOMPARE(note->geometry(), atStart);
    }

    void unsavedPlaceIsToldWithoutABox()
    {
        BookmarkWriter::instance().flush();
        const QString bmk = dir.filePath("novel.bmk");
        QVERIFY(QFile::remove(bmk));
        QVERIFY(QDir().mkdir(bmk));
        // A page turn saves the reading place; with the folder in the way that fails, and it must
        // be told in the notice label, not in a box.
        const auto seen = messageFrom([&] { window->onHotkeyPressed(HotKey::NEXT); });
        QVERIFY(seen.second.isEmpty());
        QTRY_VERIFY(window->noticeLabel()->isVisible());
        QVERIFY(QDir().rmdir(bmk));
        QVERIFY(window->noticeLabel()->text().contains("无法保存阅读位置"));
        QVERIFY(window->noticeLabel()->text().contains("书签文件不是普通文件"));
        // The note lies over the page: the page keeps its size.
        QVERIFY(window->noticeLabel()->geometry().bottom() <= window->height());
    }

    void bookThatCannotBeOpenedIsToldAndNotRemembered()
    {
        const QString fifo = dir.filePath("pipe.txt");
        QFile::remove(fifo);
        // A fifo has a name but is no regular file, so opening it must fail.
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0644), 0);
        window->openBook(fifo);
        QVERIFY(window->noticeLabel()->isVisible());
        QCOMPARE(window->noticeLabel()->text(), QString("无法打开 pipe.txt：不是普通文件"));
        // A failed open leaves the previous book open and keeps the failed path out of the
        // history.
        QVERIFY(reader()->getBook()->hasBook());
        QCOMPARE(reader()->getBook()->getBookName(false), QString("novel"));
        QCOMPARE(getConfigIni()->value("fileHistory").toStringList(), QStringList{bookPath});
        QFile::remove(fifo);
    }

    void addBookmarkWithoutBookSaysNothing()
    {
        // Closing the book first; adding a bookmark then must raise no box at all.
        window->onHotkeyPressed(HotKey::CLOSE);
        const auto seen = messageFrom([&] { window->onHotkeyPressed(HotKey::ADD_BOOKMARK); });
        QVERIFY(seen.second.isEmpty());
    }

    void closeKeepsHistory()
    {
        // Closing the book must not drop it from the history.
        window->onHotkeyPressed(HotKey::CLOSE_G);
        QVERIFY(!reader()->getBook()->hasBook());
        QCOMPARE(getConfigIni()->value("fileHistory").toStringList(), QStringList{bookPath});
    }

    void cancelledOpenChangesNothing()
    {
        window->onHotkeyPressed(HotKey::NEXT);
        const int offset = reader()->getCurrentOffset();
        QString caption;
        const ModalWatcher watcher(QStringLiteral("QFileDialog"), [&caption](QWidget *dialog) {
            caption = dialog->windowTitle();
            // Rejecting acts as Cancel; the book and its offset must stay as they were.
            static_cast<QFileDialog *>(dialog)->reject();
        });
        window->onHotkeyPressed(HotKey::OPEN);
        QCOMPARE(caption, QString("选择文件"));
        QVERIFY(reader()->getBook()->hasBook());
        QCOMPARE(reader()->getCurrentOffset(), offset);
    }

    void openAndCloseIgnoredWhileFindDialogHoldsTheBook()
    {
        bool stillOpen = false;
        // Runs while the find dialog is modal: CLOSE_G and OPEN_G pressed then must both be
        // ignored.
        const ModalWatcher watcher(QStringLiteral("FindDialog"), [&](QWidget *dialog) {
            window->onHotkeyPressed(HotKey::CLOSE_G);
            window->onHotkeyPressed(HotKey::OPEN_G); // would stack a file dialog on top
            // True only if the book is still open and the find dialog is still the active modal
            // widget, that is, no file dialog was stacked on it.
            stillOpen = reader()->getBook()->hasBook() && QApplication::activeModalWidget() == dialog;
            dialog->close();
        });
        window->onHotkeyPressed(HotKey::FIND);
        QVERIFY(stillOpen);
        // Once the dialog is gone, the same close code works.
        window->onHotkeyPressed(HotKey::CLOSE_G);
        QVERIFY(!reader()->getBook()->hasBook());
    }

    void helpOpensHelpPage()
    {
        UrlRecorder catcher;
        // The recorder takes http URLs in place of the desktop's browser; unsetting it right after
        // keeps later tests from using it.
        QDesktopServices::setUrlHandler("http", &catcher, "open");
        window->onHotkeyPressed(HotKey::HELP_G);
        QDesktopServices::unsetUrlHandler("http");
        QCOMPARE(catcher.opened.size(), 1);
        QCOMPARE(catcher.opened.first().scheme(), QString("http"));
        QCOMPARE(catcher.opened.first().path(), QString("/"));
        QCOMPARE(catcher.opened.first().query(), QString("id=596"));
    }

    void preferencesCreatedOnceAndRaised()
    {
        window->onHotkeyPressed(HotKey::PREFERENCE);
        PreferenceDialog *first = window->preferenceDialog();
        QVERIFY(first);
        QVERIFY(first->isVisible());
        // Masking leaves the window type only: the preferences window must be a plain dialog.
        QCOMPARE(first->windowFlags() & Qt::WindowType_Mask, Qt::Dialog);
        first->hide();
        window->onHotkeyPressed(HotKey::PREFERENCE_G);
        QCOMPARE(window->preferenceDialog(), first);
        QVERIFY(first->isVisible());
        // A second press reuses and raises the same dialog instead of building another.
        QCOMPARE(window->findChildren<PreferenceDialog *>().size(), 1);
    }

    void popupMenuEntriesInOrder()
    {
        PopupMenu menu(window.get());
        // "/" in this list stands for a separator.
        const QStringList expected{"隐藏", "/", "打开文件", "最近打开", "关闭文件", "编码", "/", "目录", "书签", "添加书签", "查找", "/",
                                   "上一页", "下一页", "上一章", "下一章", "自动翻页", "/", "设置", "帮助", "/", "退出"};
        const QList<QAction *> actions = menu.actions();
        QCOMPARE(actions.size(), expected.size());
        // Polishing and sizing first, so actionGeometry returns real heights.
        menu.ensurePolished();
        menu.adjustSize();
        // The first action is a text entry, so its height serves as the measure for the
        // separators.
        const int entryHeight = menu.actionGeometry(actions.first()).height();
        for (int i = 0; i < actions.size(); ++i) {
            if (expected[i] == "/") {
                // A plain line: no text and thinner than an entry.
                QVERIFY2(actions[i]->isSeparator(), qPrintable(QString::number(i)));
                QVERIFY2(actions[i]->text().isEmpty(), qPrintable(actions[i]->text()));
                QVERIFY(menu.actionGeometry(actions[i]).height() < entryHeight);
            } else {
                QCOMPARE(actions[i]->text(), expected[i]);
            }
        }
    }

    void popupEntryRunsItsCommand()
    {
        PopupMenu menu(window.get());
        // The same link the window makes, so that triggering an entry runs its hotkey command.
        connect(&menu, &PopupMenu::commandChosen, window.get(), &MainWindow::onHotkeyPressed);
        const int page = reader()->getPageLength();
        // Finds an entry by its text, or nullptr; each lookup is checked before trigger, so a
        // missing entry fails the test instead of crashing it.
        const auto entry = [&menu](const QString &text) {
            const QList<QAction *> actions = menu.actions();
            const auto found = std::find_if(actions.begin(), actions.end(),
                                            [&text](QAction *action) { return action->text() == text; });
            return found == actions.end() ? nullptr : *found;
        };
        QVERIFY(entry("下一页"));
        entry("下一页")->trigger();
        QCOMPARE(reader()->getCurrentOffset(), page);
        QVERIFY(entry("隐藏"));
        entry("隐藏")->trigger();
        QVERIFY(window->isHidden());
    }

    void clickTurnsPageOnlyWithoutDrag_data()
    {
        QTest::addColumn<bool>("clickNextPage");
        QTest::addColumn<QPoint>("releaseAt");
        QTest::addColumn<bool>("turned");
        QTest::newRow("click, setting on") << true << QPoint(150, 150) << true;
        QTest::newRow("click, setting off") << false << QPoint(150, 150) << false;
        QTest::newRow("drag, setting on") << true << QPoint(180, 170) << false;
    }

    void clickTurnsPageOnlyWithoutDrag()
    {
        QFETCH(bool, clickNextPage);
        QFETCH(QPoint, releaseAt);
        QFETCH(bool, turned);
        // Rows vary the click-to-turn setting and whether the mouse moves between press and
        // release.
        window->reader()->getConfig()->setClickNextPage(clickNextPage);
        const QPoint windowAt = window->pos();
        const QPoint press(150, 150);
        QTest::mousePress(window.get(), Qt::LeftButton, Qt::NoModifier, press);
        if (releaseAt != press) {
            // Sent by hand so that the move carries the held left button, as in a drag.
            QMouseEvent move(QEvent::MouseMove, releaseAt, window->mapToGlobal(releaseAt), Qt::NoButton,
                             Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(window.get(), &move);
        }
        QTest::mouseRelease(window.get(), Qt::LeftButton, Qt::NoModifier, releaseAt);
        QCOMPARE(reader()->getCurrentOffset() > 0, turned);
        // A drag moves the window by the mouse's travel: release at (180, 170) after a press at
        // (150, 150) moves it by (30, 20) and turns no page; a click moves it by nothing.
        QCOMPARE(window->pos(), windowAt + (releaseAt - press));
    }

    void wheelTurnsPages()
    {
        window->reader()->getConfig()->setWheelTurnPage(true);
        auto wheel = [this](QPoint delta) {
            QWheelEvent event(QPointF(100, 100), window->mapToGlobal(QPoint(100, 100)), QPoint(), delta,
                              Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            QApplication::sendEvent(window.get(), &event);
        };
        // One downward notch of −120 turns to the next page.
        wheel(QPoint(0, -120));
        const int second = reader()->getCurrentOffset();
        QVERIFY(second > 0);
        wheel(QPoint(0, -120));
        const int third = reader()->getCurrentOffset();
        QVERIFY(third > second);
        wheel(QPoint(-120, 0)); // sideways scrolling goes back
        QCOMPARE(reader()->getCurrentOffset() + reader()->getPageLength(), third);
        // Upward from the second page returns to the first, offset 0.
        wheel(QPoint(0, 120));
        QCOMPARE(reader()->getCurrentOffset(), 0);
    }

    void wheelIgnoredWhenOff()
    {
        // With the wheel setting as init leaves it, the event must turn no page.
        QWheelEvent event(QPointF(100, 100), QPointF(200, 200), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(window.get(), &event);
        QCOMPARE(reader()->getCurrentOffset(), 0);
    }

    void doubleClickHidesWhenConfigured()
    {
        // With the setting as init leaves it, a double-click keeps the window shown.
        QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        QVERIFY(window->isVisible());
        window->reader()->getConfig()->setDoubleClickHide(true);
        QTest::mouseDClick(window.get(), Qt::LeftButton, Qt::NoModifier, QPoint(150, 150));
        QVERIFY(window->isHidden());
    }

    void resizingReflowsPageAfterDelay()
    {
        const int before = reader()->getPageLength();
        // A bigger window holds more text, so once reflowed the page must grow longer.
        window->resize(window->width() + 200, window->height() + 150);
        QApplication::processEvents();
        window->repaint();
        // The paint only arms the relayout; the page keeps its length for now.
        QCOMPARE(reader()->getPageLength(), before);
        // The longer page arrives only later, after the delay.
        QTRY_VERIFY(reader()->getPageLength() > before);
    }

    void declinedForcedUpdateEndsProgram_data()
    {
        QTest::addColumn<bool>("force");
        QTest::newRow("forced") << true;
        QTest::newRow("optional") << false;
    }

    void declinedForcedUpdateEndsProgram()
    {
        QFETCH(bool, force);
        // The update dialog already exists with the window; only its flow is fed a result here.
        WhatsNewDlg *dialog = window->updateDialog();
        QVERIFY(dialog);
        UpdateData data;
        data.hasUpdate = true;
        data.force = force;
        data.latestVer = "9.9.9";
        data.latestVerCode = 99;
        data.url = "https://127.0.0.1:9/package.zip";
        data.md5 = "00000000000000000000000000000000";
        // A newer version shows the dialog modally; the user declines it.
        bool shown = false;
        // Declines the dialog as soon as it is shown modally, and notes whether it was that same
        // dialog.
        const ModalWatcher watcher(QStringLiteral("WhatsNewDlg"), [dialog, &shown](QWidget *modal) {
            shown = modal == dialog && dialog->isVisible();
            dialog->reject();
        });
        // Reporting a newer version shows the dialog; declining a forced update must close the
        // window, declining an optional one must keep it.
        dialog->flow()->onSuccess(data);
        QVERIFY(shown);
        QCOMPARE(window->isVisible(), !force);
    }

    void deviceIdHidesMachineId()
    {
        const QByteArray machine("0123456789abcdef0123456789abcdef");
        const QString id = DeviceId::fromMachineId(machine, "app-one");
        // Same machine and app give the same 32-character id; changing either changes it, and the
        // id must not contain the machine id's first eight characters.
        QCOMPARE(id.size(), 32);
        QCOMPARE(DeviceId::fromMachineId(machine, "app-one"), id);
        QVERIFY(DeviceId::fromMachineId(machine, "app-two") != id);
        QVERIFY(DeviceId::fromMachineId("another machine", "app-one") != id);
        QVERIFY(!id.contains(QString::fromLatin1(machine.left(8))));
    }
};

QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
