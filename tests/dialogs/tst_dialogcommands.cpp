/*
 * Opens a three-chapter book in a fresh main window before each case, with one bookmark in chapter
 * 2 and the reading position in chapter 1. The cases then fire the hotkeys that open the contents,
 * bookmark list and find dialogs. A ModalWatcher callback acts on each dialog while it is modal:
 * it fires more commands, picks a target through the dialog's named widgets, or presses Escape.
 * Once the hotkey call returns, the cases check that no modal widget remains and compare the
 * reader's offset with the expected target.
 */
#include "config/configini.h"
#include "engine/reader.h"
#include "engine/readingprogress.h"
#include "hotkeys/hotkey.h"
#include "shell/mainwindow.h"
#include "freshconfig.h"
#include "modalwatcher.h"

#include <QApplication>
#include <QDoubleSpinBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

// The contents, bookmarks and find commands run their dialogs over the open
// book, keep the book in place while a dialog shows, and jump where the
// dialog says.
class TestDialogCommands : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString bookPath;
    std::unique_ptr<MainWindow> window;

    Reader *reader() const { return window->reader(); }
    Book *book() const { return window->reader()->getBook(); }

    // Each chapter's heading comes before the body lines that name that chapter, so the first
    // match is the heading's start.
    static int chapterOffset(const QString &text, int chapter)
    {
        return text.indexOf(QStringLiteral("第%1章").arg(chapter));
    }

    // Picks a target in the dialog, or cancels it.
    static void pick(QWidget *dialog, int command, bool cancel)
    {
        if (cancel) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        // Codes 100 apart open the same dialog here, so the remainder chooses how to pick.
        switch (command % 100) {
        case HotKey::CONTENT: {
            auto *view = dialog->findChild<QListView *>("listView");
            // Row 2 of the contents is chapter 3.
            view->setCurrentIndex(view->model()->index(2, 0));
            dialog->findChild<QPushButton *>("btn_jump")->click();
            break;
        }
        case HotKey::BOOKMARK_LIST: {
            auto *view = dialog->findChild<QListView *>("listView");
            view->setCurrentIndex(view->model()->index(1, 0));
            dialog->findChild<QPushButton *>("btn_goto")->click();
            break;
        }
        case HotKey::FIND:
            // Searching from the beginning for the chapter 2 marker lands on its heading, which
            // comes before every body line that names chapter 2.
            dialog->findChild<QRadioButton *>("rb_from_begin")->click();
            dialog->findChild<QLineEdit *>("et_keyword")->setText(QStringLiteral("第2章"));
            dialog->findChild<QPushButton *>("btn_find")->click();
            dialog->findChild<QPushButton *>("btn_goto")->click();
            break;
        }
    }

private slots:
    void init()
    {
        removeConfigIni();
        bookPath = dir.filePath("novel.txt");
        QFile::remove(dir.filePath("novel.bmk"));
        QString text;
        for (int chapter = 1; chapter <= 3; ++chapter) {
            text += QStringLiteral("第%1章 第%1个标题\n").arg(chapter);
            for (int line = 0; line < 30; ++line)
                text += QStringLiteral("　　这是第%1章里的第%2行文字。\n").arg(chapter).arg(line);
        }
        QFile file(bookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
        file.close();

        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openBook(bookPath);
        QTRY_COMPARE(book()->getContents()->size(), 3);
        // The bookmark sits 20 characters into chapter 2 and the reading position 30 characters
        // into chapter 1, so each target differs from the starting point.
        QVERIFY(book()->addBookmark(chapterOffset(text, 2) + 20, false));
        reader()->jumpToPosition(chapterOffset(text, 1) + 30);
    }

    void cleanup() { window.reset(); }

    void commandJumpsWhereTheDialogSays_data()
    {
        QTest::addColumn<int>("command");
        QTest::addColumn<bool>("cancel");
        for (const int command : {int(HotKey::CONTENT), int(HotKey::BOOKMARK_LIST), int(HotKey::FIND)}) {
            // Each command runs under its own code and under that code plus 100, each both picked
            // and cancelled, which gives twelve rows.
            for (const int code : {command, command + 100}) {
                const QByteArray name = QByteArray::number(code);
                QTest::newRow(name + " picked") << code << false;
                QTest::newRow(name + " cancelled") << code << true;
            }
        }
    }

    void commandJumpsWhereTheDialogSays()
    {
        QFETCH(int, command);
        QFETCH(bool, cancel);
        const QString text = *book()->getText();
        const int before = reader()->getCurrentOffset();
        // A cancelled dialog must leave the reading position where it was.
        int expected = before;
        if (!cancel) {
            // The array is indexed by the code modulo 100. The slots the three commands use hold
            // chapter 3's heading, the bookmark position and chapter 2's heading; the other slots
            // are never read by these rows.
            const int targets[] = {0, 0, 0, chapterOffset(text, 3), chapterOffset(text, 2) + 20, 0,
                                   chapterOffset(text, 2)};
            expected = targets[command % 100];
        }

        bool held = false;
        bool ran = false;
        const ModalWatcher watcher(QStringLiteral("QDialog"), [&](QWidget *dialog) {
            ran = true;
            // Should the open command stack a file dialog anyway, close it so
            // that the test fails instead of waiting.
            const ModalWatcher files(QStringLiteral("QFileDialog"),
                                     [](QWidget *files) { static_cast<QFileDialog *>(files)->reject(); });
            // CLOSE_G and OPEN_G are fired while the dialog shows. held records whether the book,
            // its text and the modal dialog were all still in place afterwards.
            window->onHotkeyPressed(HotKey::CLOSE_G);
            window->onHotkeyPressed(HotKey::OPEN_G);
            held = book()->hasBook() && *book()->getText() == text
                   && QApplication::activeModalWidget() == dialog;
            pick(dialog, command, cancel);
        });
        window->onHotkeyPressed(command);
        QVERIFY(ran);
        QVERIFY(held);
        // No dialog may still be modal once the hotkey call has returned.
        QVERIFY(!QApplication::activeModalWidget());
        QCOMPARE(reader()->getCurrentOffset(), expected);
    }

    void contentsJumpToAPercent_data()
    {
        QTest::addColumn<int>("permille");
        QTest::newRow("start") << 0;
        QTest::newRow("37.4 %") << 374;
        QTest::newRow("the end") << 1000;
    }

    void contentsJumpToAPercent()
    {
        QFETCH(int, permille);
        const int length = book()->getText()->length();
        const ModalWatcher watcher(QStringLiteral("ContentsDialog"), [permille](QWidget *dialog) {
            // The field takes per cent, so the permille is divided by ten: 374 becomes 37.4.
            dialog->findChild<QDoubleSpinBox *>("sb_percent")->setValue(permille / 10.0);
            dialog->findChild<QPushButton *>("btn_jump_percent")->click();
        });
        window->onHotkeyPressed(HotKey::CONTENT);
        QVERIFY(watcher.handled);
        QVERIFY(!QApplication::activeModalWidget());
        const int offset = reader()->getCurrentOffset();
        // The jump must also set the book's default offset to the same position.
        QCOMPARE(book()->getDefaultOffset(), offset);
        // Below the whole, the position must be what ReadingProgress::positionAt gives for this
        // length.
        if (permille < ReadingProgress::Whole) {
            QCOMPARE(offset, ReadingProgress::positionAt(permille, length));
        } else {
            // The last page, ending where the text does, not its last character alone.
            QCOMPARE(offset + reader()->getPageLength(), length);
            // More than one line on that page shows it is a full page ending at the text's end.
            QVERIFY(reader()->getLineLengths().size() > 1);
        }
    }

    // A child of the window opens above it, even when the window stays on
    // top of all others.
    void theDialogsAreTheWindowsChildren_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("contents") << int(HotKey::CONTENT);
        QTest::newRow("bookmarks") << int(HotKey::BOOKMARK_LIST);
        QTest::newRow("find") << int(HotKey::FIND);
    }

    void theDialogsAreTheWindowsChildren()
    {
        QFETCH(int, command);
        QWidget *parent = nullptr;
        bool seen = false;
        const ModalWatcher watcher(QStringLiteral("QDialog"), [&](QWidget *dialog) {
            seen = true;
            // The parent is recorded before Escape closes the dialog.
            parent = dialog->parentWidget();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        window->onHotkeyPressed(command);
        QVERIFY(seen);
        QCOMPARE(parent, static_cast<QWidget *>(window.get()));
    }

    void withoutABookTheDialogsAreEmpty_data()
    {
        QTest::addColumn<int>("command");
        QTest::newRow("contents") << int(HotKey::CONTENT);
        QTest::newRow("find") << int(HotKey::FIND);
    }

    void withoutABookTheDialogsAreEmpty()
    {
        QFETCH(int, command);
        // After CLOSE the book is gone, so the dialogs open over no text.
        window->onHotkeyPressed(HotKey::CLOSE);
        QVERIFY(!book()->hasBook());
        int rows = -1;
        // The start values differ from the expected ones, so a dialog lacking the looked-up widget
        // fails the comparison.
        QString preview = "unset";
        const ModalWatcher watcher(QStringLiteral("QDialog"), [&](QWidget *dialog) {
            if (auto *view = dialog->findChild<QListView *>("listView"))
                rows = view->model()->rowCount();
            if (auto *edit = dialog->findChild<QPlainTextEdit *>("plainTextEdit"))
                preview = edit->toPlainText();
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        window->onHotkeyPressed(command);
        // The contents dialog has a list view and the find dialog has a plain-text preview, and
        // each must be empty.
        if (command == HotKey::CONTENT)
            QCOMPARE(rows, 0);
        else
            QCOMPARE(preview, QString());
    }
};

QTEST_MAIN(TestDialogCommands)
#include "tst_dialogcommands.moc"
