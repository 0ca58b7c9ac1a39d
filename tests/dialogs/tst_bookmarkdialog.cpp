/*
 * Tests the bookmark dialog, its list model and its card-drawing delegate against a real Book held
 * in a temporary directory. openBook rewrites a small text file, drops any old bookmark file and
 * opens the book. Its automatic record then sits at row 0, followed by the requested manual
 * bookmarks. Dialog tests select rows and click buttons while a ModalAnswerer answers and records
 * message boxes. execWith drives tests that need the dialog's exec result. The in-memory bookmark
 * list and the bookmark file are both checked through offsetsOf and offsetsIn. Delegate tests
 * paint into QImages and check sizes, text fitting or single pixels.
 */
#include "book/book.h"
#include "modalwatcher.h"
#include "book/bookmarkwriter.h"
#include "bookmarkfiles.h"
#include "dialogs/bookmarkdialog.h"
#include "dialogs/bookmarkitemdelegate.h"
#include "dialogs/bookmarkmodel.h"
#include "engine/reader.h"
#include "modalanswerer.h"
#include "testfont.h"

#include <QFile>
#include <QImage>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStyleOptionViewItem>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// Reads each row's Bookmark from role UserRole + 1 and returns the offsets in row order, for
// comparing what the view shows with the book.
QList<int> rowOffsets(QListView *view)
{
    QList<int> offsets;
    for (int row = 0; row < view->model()->rowCount(); ++row)
        offsets << view->model()->index(row, 0).data(Qt::UserRole + 1).value<Bookmark>().getOffset();
    return offsets;
}


} // namespace

class TestBookmarkDialog : public QObject
{
    Q_OBJECT

private:
    // One directory serves every test; openBook reuses the same file names within it.
    QTemporaryDir dir;
    std::unique_ptr<Book> book;

    // Children are found by object name and are null if the dialog lacks them.
    QListView *listOf(QDialog &dialog) { return dialog.findChild<QListView *>("listView"); }
    QPushButton *button(QDialog &dialog, const char *name) { return dialog.findChild<QPushButton *>(name); }

    // A book with the automatic record followed by manual bookmarks at the
    // given offsets.
    void openBook(const QList<int> &manual)
    {
        const QString path = dir.filePath("小说.txt");
        book.reset(); // its pending saves land before the file goes
        // An old bookmark file would otherwise bring earlier tests' bookmarks into the new book.
        QFile::remove(dir.filePath("小说.bmk"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("序言\n第一章 开端\n从前有座山，山里有座庙。\n第二章 后来\n庙里有个老和尚。\n").toUtf8());
        file.close();
        book = std::make_unique<Book>();
        QVERIFY(book->open(path));
        for (const int offset : manual)
            book->addBookmark(offset, false);
        // One more than the manual list, for the automatic record; {5, 17, 30} gives 4.
        QCOMPARE(book->getBookmarks()->size(), manual.size() + 1);
    }

    void select(QDialog &dialog, int row)
    {
        QListView *view = listOf(dialog);
        // Unlike the NoUpdate call in noSelectionWarns, setCurrentIndex here also selects the row.
        view->setCurrentIndex(view->model()->index(row, 0));
    }

private slots:
    void initTestCase() { QVERIFY(dir.isValid()); }

    // The model is a flat list over a QList it is given. It answers only role UserRole + 1 with a
    // Bookmark; DisplayRole and an invalid index give an invalid QVariant.
    void modelHandsOutBookmarks()
    {
        QList<Bookmark> list = {Bookmark(0, "（自动保存）", "开头"), Bookmark(42, "第一章", "摘要")};
        BookmarkModel model(&list);
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(model.rowCount(model.index(0)), 0);
        const QVariant value = model.data(model.index(1), Qt::UserRole + 1);
        QCOMPARE(value.typeName(), "Bookmark");
        QCOMPARE(value.value<Bookmark>().getOffset(), 42);
        QCOMPARE(value.value<Bookmark>().getTitle(), QStringLiteral("第一章"));
        QVERIFY(!model.data(model.index(1), Qt::DisplayRole).isValid());
        QVERIFY(!model.data(QModelIndex(), Qt::UserRole + 1).isValid());
    }

    void formAndTitle()
    {
        openBook({});
        BookmarkDialog dialog(book.get());
        // The title is built from the file name without its extension.
        QCOMPARE(dialog.objectName(), QStringLiteral("BookMarkDialog"));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("书签 -《小说》"));
        QCOMPARE(dialog.size(), QSize(364, 578));
        QCOMPARE(button(dialog, "btn_goto")->text(), QStringLiteral("跳转到"));
        QCOMPARE(button(dialog, "btn_del")->text(), QStringLiteral("删除书签"));
        QVERIFY(!listOf(dialog)->currentIndex().isValid());
        QVERIFY(qobject_cast<BookmarkItemDelegate *>(listOf(dialog)->itemDelegate()));
        // -1 means nothing has been chosen yet.
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void automaticRecordCannotBeDeleted()
    {
        openBook({});
        const QByteArray before = [&] {
            // Pending writes are flushed first so the saved bytes reflect the file as it really
            // stands.
            BookmarkWriter::instance().flush();
            QFile file(book->getBookmarkPath());
            return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        }();
        BookmarkDialog dialog(book.get());
        dialog.show();
        QCOMPARE(listOf(dialog)->model()->rowCount(), 1);
        QVERIFY(listOf(dialog)->model()->index(0, 0).data(Qt::UserRole + 1).value<Bookmark>().getTitle().endsWith("（自动保存）"));
        select(dialog, 0);
        ModalAnswerer answerer(QMessageBox::Yes);
        QTest::mouseClick(button(dialog, "btn_del"), Qt::LeftButton);
        // Posted events are delivered so that a deferred box or write would show up before the
        // checks.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(answerer.boxes.isEmpty());
        QCOMPARE(book->getBookmarks()->size(), 1);
        BookmarkWriter::instance().flush();
        QFile file(book->getBookmarkPath());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), before);
    }

    // The rows are the automatic record plus 5, 17 and 30, with row 2 (offset 17) selected. Yes
    // removes 17 and the selection moves on to 30; No keeps all four rows and 17 stays selected.
    void deleteAsksAndRemovesFromListAndFile_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QList<int>>("remaining");
        QTest::addColumn<QList<int>>("selected");
        QTest::newRow("yes") << int(QMessageBox::Yes) << QList<int>{0, 5, 30} << QList<int>{30};
        QTest::newRow("no") << int(QMessageBox::No) << QList<int>{0, 5, 17, 30} << QList<int>{17};
    }

    void deleteAsksAndRemovesFromListAndFile()
    {
        QFETCH(int, answer);
        QFETCH(QList<int>, remaining);
        QFETCH(QList<int>, selected);
        openBook({5, 17, 30});
        BookmarkDialog dialog(book.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        select(dialog, 2);
        QSignalSpy removed(listOf(dialog)->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(listOf(dialog)->model(), &QAbstractItemModel::modelReset);
        ModalAnswerer answerer{QMessageBox::StandardButton(answer)};
        QTest::mouseClick(button(dialog, "btn_del"), Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("提示"));
        QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("确认删除此书签吗？"));
        QCOMPARE(answerer.boxes.at(0).icon, QMessageBox::Question);
        QCOMPARE(offsetsOf(*book->getBookmarks()), remaining);
        QCOMPARE(offsetsIn(book->getBookmarkPath()), remaining);
        // The view forgets the removed row at once: it neither shows it nor
        // lets it be selected.
        const bool deleted = remaining.size() == 3;
        // Either a single rowsRemoved or a model reset is accepted for one deletion, and neither
        // when nothing was deleted.
        QCOMPARE(removed.count() + reset.count(), deleted ? 1 : 0);
        if (removed.count())
            QCOMPARE(removed.at(0).mid(1), (QList<QVariant>{2, 2}));
        QListView *view = listOf(dialog);
        QCOMPARE(view->model()->rowCount(), remaining.size());
        QCOMPARE(rowOffsets(view), remaining);
        // One card height below the last row's centre lies no row, so the view keeps no slot for
        // the removed card.
        QVERIFY(!view->indexAt(view->visualRect(view->model()->index(remaining.size() - 1, 0)).center() + QPoint(0, 60)).isValid());
        QList<int> selectedOffsets;
        for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
            selectedOffsets << index.data(Qt::UserRole + 1).value<Bookmark>().getOffset();
        QCOMPARE(selectedOffsets, selected);
        QVERIFY(dialog.isVisible());
    }

    // Eight rows: each of the two buttons with four states that all leave the selection empty.
    void noSelectionWarns_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::addColumn<int>("currentRow");
        QTest::addColumn<bool>("deselect");
        // The current item (where the focus rests) is no selection: neither
        // on the automatic record nor on a bookmark the user deselected.
        for (const char *name : {"btn_goto", "btn_del"}) {
            QTest::addRow("%s, nothing current", name) << name << -1 << false;
            QTest::addRow("%s, current on the automatic record", name) << name << 0 << false;
            QTest::addRow("%s, current on a bookmark", name) << name << 1 << false;
            QTest::addRow("%s, bookmark deselected", name) << name << 1 << true;
        }
    }

    void noSelectionWarns()
    {
        QFETCH(QString, buttonName);
        QFETCH(int, currentRow);
        QFETCH(bool, deselect);
        openBook({5});
        BookmarkDialog dialog(book.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView *view = listOf(dialog);
        if (currentRow >= 0)
            view->selectionModel()->setCurrentIndex(view->model()->index(currentRow, 0), QItemSelectionModel::NoUpdate);
        if (deselect) {
            const QPoint centre = view->visualRect(view->model()->index(currentRow, 0)).center();
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QVERIFY(view->selectionModel()->hasSelection());
            // A control-click on the selected row deselects it while it stays current.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, centre);
            QVERIFY(view->currentIndex().isValid());
        }
        QVERIFY(!view->selectionModel()->hasSelection());
        ModalAnswerer answerer(QMessageBox::Yes);
        QTest::mouseClick(button(dialog, buttonName.toLatin1()), Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("提示"));
        QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("请先选择书签!"));
        QCOMPARE(answerer.boxes.at(0).icon, QMessageBox::Warning);
        // Neither button may act on the unselected bookmark; both entries remain.
        QCOMPARE(book->getBookmarks()->size(), 2);
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    // A bookmark added behind the open dialog (by the global key) shows up at
    // once, the selection staying where the user put it; a moved automatic
    // record is redrawn and a closed book leaves an empty list.
    void openDialogFollowsTheBook()
    {
        openBook({5});
        BookmarkDialog dialog(book.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QListView *view = listOf(dialog);
        select(dialog, 1);
        QSignalSpy changed(view->model(), &QAbstractItemModel::dataChanged);

        // Adding a bookmark to the book appends a visible row while the selection stays on row 1.
        QVERIFY(book->addBookmark(30, false));
        QCOMPARE(rowOffsets(view), (QList<int>{0, 5, 30}));
        QVERIFY(view->visualRect(view->model()->index(2, 0)).isValid());
        QCOMPARE(view->selectionModel()->selectedIndexes().value(0).row(), 1);

        // Moving the automatic record changes row 0 in place, which is reported through
        // dataChanged.
        QVERIFY(book->setDefaultOffset(17));
        QCOMPARE(rowOffsets(view), (QList<int>{17, 5, 30}));
        QVERIFY(changed.count() >= 1);
        QCOMPARE(changed.last().at(0).value<QModelIndex>().row(), 0);

        // The dialog's own delete still removes exactly one row.
        select(dialog, 2);
        ModalAnswerer answerer(QMessageBox::Yes);
        QTest::mouseClick(button(dialog, "btn_del"), Qt::LeftButton);
        QCOMPARE(rowOffsets(view), (QList<int>{17, 5}));

        // Closing the book empties the list.
        book->close();
        QCOMPARE(view->model()->rowCount(), 0);
    }

    // Row 2 holds offset 17; clicking goto accepts the dialog and reports that offset.
    void goToReturnsTheSelectedOffset()
    {
        openBook({5, 17});
        BookmarkDialog dialog(book.get());
        const int result = execWith(dialog, [&] {
            select(dialog, 2);
            QTest::mouseClick(button(dialog, "btn_goto"), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getSelectOffset(), 17);
    }

    void doubleClickReturnsTheCardsOffset()
    {
        openBook({5, 17});
        BookmarkDialog dialog(book.get());
        const int result = execWith(dialog, [&] {
            QListView *view = listOf(dialog);
            const QPoint centre = view->visualRect(view->model()->index(1, 0)).center();
            // A press comes before the double-click, as in real input, so the row under the
            // pointer is current when the double-click arrives.
            QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getSelectOffset(), 5);
    }

    void escapeReturnsNothing()
    {
        openBook({5});
        BookmarkDialog dialog(book.get());
        const int result = execWith(dialog, [&] {
            select(dialog, 1);
            // Escape rejects the dialog, and the selected row's offset is not reported.
            QTest::keyClick(&dialog, Qt::Key_Escape);
        });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    // At a desktop's usual 9-point font on a 96 DPI screen.
    void cardIsSixtyPixelsHigh()
    {
        // The card takes its width from option.rect (250) and ignores the rect's height of 17.
        BookmarkItemDelegate delegate;
        QStyleOptionViewItem option;
        QFont usual;
        usual.setPixelSize(12);
        option.fontMetrics = QFontMetrics(usual);
        option.rect = QRect(3, 120, 250, 17);
        QCOMPARE(delegate.sizeHint(option, QModelIndex()), QSize(250, 60));
    }

    // At 192 DPI the same point size is twice as many pixels: the card grows
    // so that the title line and two summary lines still fit.
    void cardGrowsWithTheFont()
    {
        BookmarkItemDelegate delegate;
        QFont large;
        // The font is twice the default font's height in pixels. The card must then hold one title
        // line plus two summary line spacings and exceed 60.
        large.setPixelSize(2 * QFontMetrics(QFont()).height());
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 250, 17);
        option.fontMetrics = QFontMetrics(large);
        const int height = delegate.sizeHint(option, QModelIndex()).height();
        QVERIFY2(height >= option.fontMetrics.height() + 2 * option.fontMetrics.lineSpacing(), qPrintable(QString::number(height)));
        QVERIFY(height > 60);
    }

    // The width fits the long chapter number plus the automatic mark. Longer titles are cut with
    // an ellipsis, an automatic title keeps its mark after the ellipsis, and a title that fits is
    // left whole.
    void longTitleKeepsTheAutomaticMark_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("startsWith");
        QTest::addColumn<QString>("endsWith");
        const QString chapter = QStringLiteral("第一千二百三十四章 一个长得放不进书签卡片的章节标题还在继续");
        QTest::newRow("automatic, too long") << chapter + "（自动保存）" << "第一千" << "…（自动保存）";
        QTest::newRow("bookmark, too long") << chapter << "第一千" << "…";
        QTest::newRow("fits") << "第二章（自动保存）" << "第二章（自动保存）" << "第二章（自动保存）";
    }

    void longTitleKeepsTheAutomaticMark()
    {
        QFETCH(QString, title);
        QFETCH(QString, startsWith);
        QFETCH(QString, endsWith);
        const QFontMetrics metrics{QFont()};
        const int width = metrics.horizontalAdvance(QStringLiteral("第一千二百三十四章（自动保存）"));
        const QString shown = BookmarkItemDelegate::fittedTitle(title, metrics, width);
        QVERIFY2(shown.startsWith(startsWith) && shown.endsWith(endsWith), qPrintable(shown));
        QVERIFY(metrics.horizontalAdvance(shown) <= width);
    }

    // Hovered and selected together draws with the selected colours.
    void cardColoursFollowHoverAndSelection_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<QColor>("outline");
        QTest::addColumn<QColor>("fill");
        const QColor white(Qt::white);
        QTest::newRow("plain") << int(QStyle::State_None) << white << white;
        QTest::newRow("hovered") << int(QStyle::State_MouseOver) << QColor("#0b2ddd") << QColor("#ebecff");
        QTest::newRow("selected") << int(QStyle::State_Selected) << QColor("#0e30e0") << QColor("#e0e0f6");
        QTest::newRow("hovered and selected") << int(QStyle::State_MouseOver | QStyle::State_Selected)
                                              << QColor("#0e30e0") << QColor("#e0e0f6");
    }

    void cardColoursFollowHoverAndSelection()
    {
        QFETCH(int, state);
        QFETCH(QColor, outline);
        QFETCH(QColor, fill);
        QList<Bookmark> list = {Bookmark(7, "第一章", "短")};
        BookmarkModel model(&list);
        BookmarkItemDelegate delegate;
        QImage image(200, 100, QImage::Format_RGB32);
        image.fill(Qt::white);
        QStyleOptionViewItem option;
        option.rect = QRect(10, 20, 150, 60);
        option.state = QStyle::State(state);
        {
            QPainter painter(&image);
            painter.setFont(QFont(TestFontFamily, 9));
            delegate.paint(&painter, option, model.index(0));
        }
        // The rect runs from (10,20) to (159,79) inclusive. (10,50) is on its left edge, (159,79)
        // its bottom-right corner and (150,70) its interior. (5,50) and (165,50) lie outside and
        // must stay white.
        QCOMPARE(image.pixelColor(10, 50), outline);
        QCOMPARE(image.pixelColor(159, 79), outline);
        QCOMPARE(image.pixelColor(150, 70), fill);
        QCOMPARE(image.pixelColor(5, 50), QColor(Qt::white));
        QCOMPARE(image.pixelColor(165, 50), QColor(Qt::white));
    }

    // A 40-line summary must be drawn with its line feeds removed, in the 40 pixels below a
    // 20-pixel title line, cut to what Reader::rectCanDrawTextWords says fits.
    void summaryIsDrawnWithoutLineFeedsAndCutToFit()
    {
        const QString summary = QString("一行字\n").repeated(40);
        QList<Bookmark> list = {Bookmark(7, "第一章", summary)};
        BookmarkModel model(&list);
        BookmarkItemDelegate delegate;
        QFont font(TestFontFamily, 9);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 120, 60);

        QImage drawn(120, 200, QImage::Format_RGB32);
        drawn.fill(Qt::white);
        {
            QPainter painter(&drawn);
            painter.setFont(font);
            delegate.paint(&painter, option, model.index(0));
        }

        QString joined = summary;
        joined.remove('\n');
        const int fits = Reader::rectCanDrawTextWords(QRectF(0, 20, 120, 40), joined, font, 0);
        // The cut must fall strictly inside the text, so truncation is actually exercised.
        QVERIFY(fits > 0 && fits < joined.size());
        QImage expected(120, 200, QImage::Format_RGB32);
        expected.fill(Qt::white);
        {
            QPainter painter(&expected);
            painter.setFont(font);
            painter.drawText(QRectF(0, 0, 120, 20), "第一章", QTextOption());
            painter.drawText(QRectF(0, 20, 120, 40), joined.left(fits), QTextOption());
        }
        // The delegate's drawing must match pixel for pixel the title and the cut summary drawn
        // directly.
        QCOMPARE(drawn, expected);
        // Nothing spills onto the next card.
        for (int y = 61; y < drawn.height(); ++y)
            for (int x = 0; x < drawn.width(); x += 3)
                QCOMPARE(drawn.pixelColor(x, y), QColor(Qt::white));
    }

    // Even in the selected state, an invalid index leaves the image untouched.
    void invalidIndexPaintsNothing()
    {
        BookmarkItemDelegate delegate;
        QImage image(100, 80, QImage::Format_RGB32);
        image.fill(Qt::white);
        QImage blank = image;
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 100, 60);
        option.state = QStyle::State_Selected;
        {
            QPainter painter(&image);
            delegate.paint(&painter, option, QModelIndex());
        }
        QCOMPARE(image, blank);
    }
};

// Creates the application object the widgets need and runs every slot.
QTEST_MAIN(TestBookmarkDialog)
#include "tst_bookmarkdialog.moc"
