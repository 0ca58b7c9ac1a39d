/*
 * Checks the chapter list model and the contents dialog built on it, using five chapters placed in
 * a text of BookLength characters. The model cases call data() directly with the display, offset,
 * percent and tooltip roles. The dialog cases find the list view, the two jump buttons and the
 * percent field by object name, and drive them with simulated keys and clicks. They then read
 * getSelectOffset and getSelectPermille to see where the dialog says to jump. Cases that need the
 * dialog's modal loop pass their input to execWith, and cases that expect a warning keep a
 * ModalAnswerer alive while they act. One case grabs the list view's pixels to check where the
 * percent and a cut title are drawn.
 */
#include "dialogs/contentmodel.h"
#include "modalwatcher.h"
#include "dialogs/contentsdialog.h"
#include "modalanswerer.h"
#include "testfont.h"

#include <QDoubleSpinBox>
#include <QImage>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The length of the text the chapters below are found in.
constexpr int BookLength = 4000;

// Five chapters whose offsets rise from 10 to 2000, all below BookLength, so each derived percent
// lies between 0 and 100. The cases refer to chapters by row: row 1 starts at 500, row 2 at 900
// and row 3 at 1400.
QList<Content> chapters()
{
    const QStringList titles = {"第一章 开端", "第二章 相遇", "第三章 离别", "第四章 归来", "第五章 终局"};
    const QList<int> offsets = {10, 500, 900, 1400, 2000};
    QList<Content> list;
    for (int i = 0; i < titles.size(); ++i)
        list.append({titles.at(i), offsets.at(i), true});
    return list;
}

// Each lookup goes by the object name the dialog's form gives the widget, and findChild returns
// null when no child has that name, so renaming a widget in the form breaks these cases.
QListView *listOf(QDialog &dialog)
{
    return dialog.findChild<QListView *>("listView");
}

QPushButton *jumpOf(QDialog &dialog)
{
    return dialog.findChild<QPushButton *>("btn_jump");
}

QDoubleSpinBox *percentOf(QDialog &dialog)
{
    return dialog.findChild<QDoubleSpinBox *>("sb_percent");
}

QPushButton *jumpToPercentOf(QDialog &dialog)
{
    return dialog.findChild<QPushButton *>("btn_jump_percent");
}

// The columns of a row that hold anything but the view's background.
QVector<bool> inkedColumns(const QImage &image, const QRect &row, const QColor &background)
{
    // The vector has one flag per column of the whole image, not of the row, so callers index it
    // with the view's own x coordinates; columns outside the row stay false.
    QVector<bool> inked(image.width(), false);
    // Only the columns are clipped to the image; the rows are read as given, so callers pass a row
    // lying inside the image, which the caller below checks first.
    const QRect shown = row & image.rect();
    for (int x = shown.left(); x <= shown.right(); ++x) {
        for (int y = row.top(); y <= row.bottom(); ++y) {
            // One pixel unlike the background is enough to mark the column, so the inner loop
            // stops there.
            if (image.pixelColor(x, y) != background) {
                inked[x] = true;
                break;
            }
        }
    }
    return inked;
}


} // namespace

// Each private slot is one Qt Test case; a slot whose name ends in _data supplies the rows, and
// the slot of the same name without the suffix runs once per row.
class TestContentsDialog : public QObject
{
    Q_OBJECT

private slots:
    void modelAnswersTitleAndOffset()
    {
        const QList<Content> list = chapters();
        // The share of the book before each chapter, cut to tenths.
        const QStringList percents = {"0.2%", "12.5%", "22.5%", "35.0%", "50.0%"};
        // The model gets the list's address and the text length. For example, 10 of 4000 is 0.25
        // per cent and is expected as 0.2%, so row 0 tells cutting apart from rounding up, while
        // 500 of 4000 is exactly 12.5%.
        ContentModel model(&list, BookLength);
        QCOMPARE(model.rowCount(), list.size());
        // The list is flat: a row's index has no child rows.
        QCOMPARE(model.rowCount(model.index(0)), 0);
        for (int row = 0; row < list.size(); ++row) {
            QCOMPARE(model.data(model.index(row), Qt::DisplayRole).toString(), list.at(row).title);
            // Offsets come back through the role one past Qt::UserRole.
            QCOMPARE(model.data(model.index(row), Qt::UserRole + 1).toInt(), list.at(row).offset);
            QCOMPARE(model.data(model.index(row), ContentModel::PercentRole).toString(), percents.at(row));
            // Rows carry no tooltip, and the invalid index below answers nothing for any role.
            QVERIFY(!model.data(model.index(row), Qt::ToolTipRole).isValid());
        }
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    }

    void modelWithoutTextLengthHasNoPercent()
    {
        const QList<Content> list = chapters();
        // A text length of 0 leaves nothing to measure against: the title still shows, but the
        // percent role gives an invalid value.
        ContentModel model(&list, 0);
        QCOMPARE(model.data(model.index(1)).toString(), list.at(1).title);
        QVERIFY(!model.data(model.index(1), ContentModel::PercentRole).isValid());
    }

    void percentStandsRightOfATitleCutShort()
    {
        QList<Content> list = chapters();
        // Row 2 gets a title far wider than the view so that it must be cut; row 1 keeps a short
        // one, and both rows are checked the same way below.
        list[2].title = QStringLiteral("第三章 离别之后的一个很长很长很长很长很长很长很长很长很长很长很长很长很长的标题");
        // A current offset of -1 leaves no chapter current, as currentRowIsTheReadersChapter
        // shows.
        ContentsDialog dialog("《书名》", &list, -1, BookLength);
        QListView *view = listOf(dialog);
        // The view's font is pinned so that the advances measured below match what the view draws.
        const QFont font = testFont(14);
        view->setFont(font);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // The rows looked at are drawn on the plain background.
        QVERIFY(view->currentIndex().row() < 1);
        QVERIFY(!view->selectionModel()->isRowSelected(1, QModelIndex()));

        const QImage image = view->viewport()->grab().toImage();
        // The bottom-right pixel of the viewport is taken as the plain background colour.
        const QColor background = image.pixelColor(image.width() - 1, image.height() - 1);
        const QFontMetrics metrics(font);
        for (const int row : {1, 2}) {
            const QModelIndex index = view->model()->index(row, 0);
            const QRect rect = view->visualRect(index);
            QVERIFY(image.rect().contains(rect));
            const QString percent = index.data(ContentModel::PercentRole).toString();
            // This is the width the percent text needs in the view's font.
            const int advance = metrics.horizontalAdvance(percent);
            const QVector<bool> inked = inkedColumns(image, rect, background);
            // The scan runs left from the row's right edge to the last inked column, taken as the
            // end of the percent.
            int rightmost = rect.right();
            while (rightmost >= rect.left() && !inked.at(rightmost))
                --rightmost;
            const QByteArray where = "row " + QByteArray::number(row) + ", ink to " + QByteArray::number(rightmost);
            // The per cent ends near the row's right end...
            QVERIFY2(rightmost > rect.right() - advance, where);
            QVERIFY2(rightmost <= rect.right() - 2, where);
            // ...with a gap before it that the title does not cross.
            const int percentLeft = rightmost - advance - 1;
            for (int x = percentLeft - 4; x <= percentLeft; ++x)
                QVERIFY2(!inked.at(x), where + ", ink at " + QByteArray::number(x));
            // The title starts at the left and, when long, runs up to the gap.
            int leftmost = rect.left();
            while (leftmost < percentLeft && !inked.at(leftmost))
                ++leftmost;
            // The first ink must fall within 12 pixels of the row's left edge, so the title is not
            // pushed to the right.
            QVERIFY2(leftmost < rect.left() + 12, where);
            if (row == 2) {
                // For the long title, the last ink before the gap must lie within three line
                // heights of it, so the cut title fills the space up to the percent instead of
                // ending early.
                int titleEnd = percentLeft - 5;
                while (titleEnd > leftmost && !inked.at(titleEnd))
                    --titleEnd;
                QVERIFY2(titleEnd > percentLeft - 5 - 3 * metrics.height(), where);
            }
        }
        // A long title widens no row beyond the view.
        QCOMPARE(view->horizontalScrollBar()->maximum(), 0);
    }

    void percentFieldJumps_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::addColumn<int>("permille");
        // Each row types a percent and confirms it with Enter or with the jump button. The
        // permille is the per cent times ten: 37.4 gives 374, and 100 gives 1000.
        QTest::newRow("enter") << "37.4" << true << 374;
        QTest::newRow("button") << "37.4" << false << 374;
        QTest::newRow("start") << "0" << true << 0;
        QTest::newRow("end") << "100" << true << 1000;
        // The field holds one decimal, so typing 12.34 leaves 12.3 and 123 is expected.
        QTest::newRow("one decimal only") << "12.34" << true << 123;
    }

    void percentFieldJumps()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        QFETCH(int, permille);
        const QList<Content> list = chapters();
        // With 500, chapter 2 is current, so a getSelectOffset of -1 afterwards shows that a
        // percent jump leaves the chapter result unset.
        ContentsDialog dialog("《书名》", &list, 500, BookLength);
        QDoubleSpinBox *field = percentOf(dialog);
        // The expected permilles assume the field shows exactly one decimal.
        QCOMPARE(field->decimals(), 1);
        // The lambda types while the dialog runs modally, and the value execWith gives back is
        // compared as the dialog's result.
        const int result = execWith(dialog, [&] {
            field->setFocus();
            // Selecting everything first makes the typed text replace the field's current value.
            field->selectAll();
            // The dot is swapped for the decimal point of the field's locale, so the same rows
            // work where the separator is a comma.
            QTest::keyClicks(field, QString(typed).replace('.', field->locale().decimalPoint()));
            if (enter)
                QTest::keyClick(field, Qt::Key_Return);
            else
                QTest::mouseClick(jumpToPercentOf(dialog), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getSelectPermille(), permille);
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    // A number past 100 is refused as a whole, not cut to its first digits.
    void percentPastTheRangeWarnsAndStays_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("enter");
        QTest::newRow("three digits, enter") << "150" << true;
        QTest::newRow("three digits, button") << "150" << false;
        QTest::newRow("just past the end") << "100.5" << true;
    }

    void percentPastTheRangeWarnsAndStays()
    {
        QFETCH(QString, typed);
        QFETCH(bool, enter);
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, 500, BookLength);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QDoubleSpinBox *field = percentOf(dialog);
        field->setFocus();
        field->selectAll();
        QTest::keyClicks(field, QString(typed).replace('.', field->locale().decimalPoint()));
        // This confirms the field kept every typed character, so the warning that follows comes
        // from the jump refusing the value and not from the field cutting it while typing.
        QVERIFY(field->text().startsWith(QString(typed).replace('.', field->locale().decimalPoint())));
        // The answerer is created just before the confirming key or click, so only a box raised by
        // that step is counted.
        ModalAnswerer answerer;
        if (enter)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(jumpToPercentOf(dialog), Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("请输入 0 到 100 之间的百分比，最多一位小数"));
        // After the warning the dialog is still open, and both results are still -1.
        QVERIFY(dialog.isVisible());
        QCOMPARE(dialog.getSelectPermille(), -1);
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void noPercentWithoutABook()
    {
        const QList<Content> empty;
        // An empty title, an empty list and a length of 0 together must disable both percent
        // controls.
        ContentsDialog dialog("", &empty, -1, 0);
        QVERIFY(!percentOf(dialog)->isEnabled());
        QVERIFY(!jumpToPercentOf(dialog)->isEnabled());
        QCOMPARE(dialog.getSelectPermille(), -1);
    }

    void modelReadsTheLiveList()
    {
        QList<Content> list = chapters();
        // The edit made after construction must show in data(), so the model reads the list it was
        // given each time rather than a copy taken when it was built.
        ContentModel model(&list, BookLength);
        list[1].title = "改过的标题";
        QCOMPARE(model.data(model.index(1)).toString(), QStringLiteral("改过的标题"));
    }

    void formAndTitle()
    {
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, -1, BookLength);
        QCOMPARE(dialog.windowTitle(), QStringLiteral("目录 -《书名》"));
        QCOMPARE(dialog.objectName(), QStringLiteral("ContentsDialog"));
        // The fixed size, the absent context menu and the button text pin the form as the dialog
        // builds it.
        QCOMPARE(dialog.size(), QSize(380, 589));
        QCOMPARE(dialog.contextMenuPolicy(), Qt::NoContextMenu);
        QCOMPARE(jumpOf(dialog)->text(), QStringLiteral("跳转到此章"));
        QCOMPARE(listOf(dialog)->model()->rowCount(), list.size());
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void currentRowIsTheReadersChapter_data()
    {
        QTest::addColumn<int>("currentOffset");
        QTest::addColumn<int>("row");
        QTest::newRow("fifth chapter") << 2000 << 4;
        QTest::newRow("second chapter") << 500 << 1;
        // Before the first chapter the caller passes the first chapter's start.
        QTest::newRow("before the first chapter") << 10 << 0;
        // -1 means no reading position. 501 lies inside chapter 2, which starts at 500, but
        // matches no start, so the current row is found by exact offset and not by range.
        QTest::newRow("no chapter") << -1 << -1;
        QTest::newRow("no chapter starts there") << 501 << -1;
    }

    void currentRowIsTheReadersChapter()
    {
        QFETCH(int, currentOffset);
        QFETCH(int, row);
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, currentOffset, BookLength);
        QListView *view = listOf(dialog);
        // currentIndex().row() is -1 when no row is current.
        QCOMPARE(view->currentIndex().row(), row);
        // A current row must also be the only selected row; with no current row, nothing is
        // selected.
        if (row >= 0) {
            QVERIFY(view->selectionModel()->isSelected(view->currentIndex()));
            QCOMPARE(view->selectionModel()->selectedIndexes().size(), 1);
        } else {
            QVERIFY(view->selectionModel()->selectedIndexes().isEmpty());
        }
    }

    void jumpWithoutSelectionWarnsAndStays()
    {
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, -1, BookLength);
        dialog.show();
        ModalAnswerer answerer;
        // With -1 no row is current, so the jump has nothing to return and must warn.
        QTest::mouseClick(jumpOf(dialog), Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("提示"));
        QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("请先选择章节"));
        QCOMPARE(answerer.boxes.at(0).icon, QMessageBox::Warning);
        QVERIFY(dialog.isVisible());
        // result() stays 0 because the dialog was neither accepted nor rejected.
        QCOMPARE(dialog.result(), 0);
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void emptyContentsAlwaysWarn_data()
    {
        QTest::addColumn<bool>("nullList");
        QTest::newRow("empty list") << false;
        QTest::newRow("no list") << true;
    }

    void emptyContentsAlwaysWarn()
    {
        QFETCH(bool, nullList);
        const QList<Content> empty;
        // A null list pointer and an empty list must behave alike: zero rows, one warning on the
        // jump, and no offset.
        ContentsDialog dialog("", nullList ? nullptr : &empty, 0, 0);
        QCOMPARE(listOf(dialog)->model()->rowCount(), 0);
        dialog.show();
        ModalAnswerer answerer;
        QTest::mouseClick(jumpOf(dialog), Qt::LeftButton);
        // The whole list of texts is compared, so any second box fails the comparison.
        QCOMPARE(answerer.texts(), QStringList{"请先选择章节"});
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void jumpReturnsTheCurrentChapter()
    {
        const QList<Content> list = chapters();
        // The dialog opens on row 2 (900), then row 3 is made current, so the expected 1400 shows
        // that the jump takes the row current at the click.
        ContentsDialog dialog("《书名》", &list, 900, BookLength);
        QListView *view = listOf(dialog);
        const int result = execWith(dialog, [&] {
            view->setCurrentIndex(view->model()->index(3, 0));
            QTest::mouseClick(jumpOf(dialog), Qt::LeftButton);
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getSelectOffset(), 1400);
    }

    void doubleClickPicksAnyRow()
    {
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, -1, BookLength);
        QListView *view = listOf(dialog);
        const int result = execWith(dialog, [&] {
            // Row 2 starts at 900, and the double click must pick it even though no row was
            // current.
            const QRect rect = view->visualRect(view->model()->index(2, 0));
            // A real double click starts with a press, which the view needs.
            QTest::mousePress(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
            QTest::mouseDClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
        });
        QCOMPARE(result, int(QDialog::Accepted));
        QCOMPARE(dialog.getSelectOffset(), 900);
    }

    void escapeReturnsNothing()
    {
        const QList<Content> list = chapters();
        ContentsDialog dialog("《书名》", &list, 500, BookLength);
        // Escape rejects the dialog, so no chapter is returned even though chapter 2 was current.
        const int result = execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.getSelectOffset(), -1);
    }
};

QTEST_MAIN(TestContentsDialog)
#include "tst_contentsdialog.moc"
