#include "dialogs/contentmodel.h"
#include "execwith.h"
#include "dialogs/contentsdialog.h"
#include "modalanswerer.h"

#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QtTest>

#include <functional>

namespace {

// The length of the text the chapters below are found in.
constexpr int BookLength = 4000;

QList<Content> chapters()
{
    const QStringList titles = {"第一章 开端", "第二章 相遇", "第三章 离别", "第四章 归来", "第五章 终局"};
    const QList<int> offsets = {10, 500, 900, 1400, 2000};
    QList<Content> list;
    for (int i = 0; i < titles.size(); ++i)
        list.append({titles.at(i), offsets.at(i), true});
    return list;
}

QListView *listOf(QDialog &dialog)
{
    return dialog.findChild<QListView *>("listView");
}

QPushButton *jumpOf(QDialog &dialog)
{
    return dialog.findChild<QPushButton *>("btn_jump");
}


} // namespace

class TestContentsDialog : public QObject
{
    Q_OBJECT

private slots:
    void modelAnswersTitleAndOffset()
    {
        const QList<Content> list = chapters();
        ContentModel model(&list, BookLength);
        QCOMPARE(model.rowCount(), list.size());
        QCOMPARE(model.rowCount(model.index(0)), 0);
        for (int row = 0; row < list.size(); ++row) {
            QCOMPARE(model.data(model.index(row), Qt::DisplayRole).toString(), list.at(row).title);
            QCOMPARE(model.data(model.index(row), Qt::UserRole + 1).toInt(), list.at(row).offset);
            QVERIFY(!model.data(model.index(row), Qt::ToolTipRole).isValid());
        }
        QVERIFY(!model.data(QModelIndex(), Qt::DisplayRole).isValid());
    }

    void modelReadsTheLiveList()
    {
        QList<Content> list = chapters();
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
        QCOMPARE(view->currentIndex().row(), row);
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
        QTest::mouseClick(jumpOf(dialog), Qt::LeftButton);
        QCOMPARE(answerer.boxes.size(), 1);
        QCOMPARE(answerer.boxes.at(0).title, QStringLiteral("提示"));
        QCOMPARE(answerer.boxes.at(0).text, QStringLiteral("请先选择章节"));
        QCOMPARE(answerer.boxes.at(0).icon, QMessageBox::Warning);
        QVERIFY(dialog.isVisible());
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
        ContentsDialog dialog("", nullList ? nullptr : &empty, 0, 0);
        QCOMPARE(listOf(dialog)->model()->rowCount(), 0);
        dialog.show();
        ModalAnswerer answerer;
        QTest::mouseClick(jumpOf(dialog), Qt::LeftButton);
        QCOMPARE(answerer.texts(), QStringList{"请先选择章节"});
        QCOMPARE(dialog.getSelectOffset(), -1);
    }

    void jumpReturnsTheCurrentChapter()
    {
        const QList<Content> list = chapters();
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
        const int result = execWith(dialog, [&] { QTest::keyClick(&dialog, Qt::Key_Escape); });
        QCOMPARE(result, int(QDialog::Rejected));
        QCOMPARE(dialog.getSelectOffset(), -1);
    }
};

QTEST_MAIN(TestContentsDialog)
#include "tst_contentsdialog.moc"
