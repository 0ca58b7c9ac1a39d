/*
 * Writes a small book whose first heading and several later ones are not in the usual chapter
 * form, and opens it in a fresh main window for each case. Each case then reads back the titles
 * the contents dialog lists. The moreHeadings setting decides whether only the usual titles or all
 * six appear. It is either stored before the window opens or set on the live ReaderConfig
 * afterwards.
 */
#include "config/configini.h"
#include "config/readerconfig.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "shell/mainwindow.h"
#include "freshconfig.h"
#include "modalwatcher.h"

#include <QApplication>
#include <QFile>
#include <QListView>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The contents command lists the other heading forms when the settings ask
// for them, from the start or once they are chosen while the book is open.
class TestContentsHeadings : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir dir;
    QString bookPath;
    std::unique_ptr<MainWindow> window;

    // usual holds the titles expected without the setting; all holds every heading in the order
    // init writes them.
    const QStringList usual{QStringLiteral(u"第一章 风起"), QStringLiteral(u"第二章 云涌")};
    const QStringList all{QStringLiteral(u"序章 血月"),  QStringLiteral(u"第一章 风起"), QStringLiteral(u"第二章 云涌"),
                          QStringLiteral(u"尾声"),       QStringLiteral(u"番外一 春日"), QStringLiteral(u"后记")};

    Book *book() const { return window->reader()->getBook(); }

    void openWindow()
    {
        window = std::make_unique<MainWindow>();
        window->show();
        QVERIFY(QTest::qWaitForWindowExposed(window.get()));
        window->openBook(bookPath);
        QVERIFY(book()->hasBook());
    }

    // The titles the contents dialog shows, read while it is open.
    QStringList contentsTitles()
    {
        // The placeholder survives if the watcher never sees the dialog, so the comparison then
        // fails with a readable value.
        QStringList titles{QStringLiteral("no dialog")};
        const ModalWatcher watcher(QStringLiteral("ContentsDialog"), [&titles](QWidget *dialog) {
            titles.clear();
            const QAbstractItemModel *model = dialog->findChild<QListView *>("listView")->model();
            for (int row = 0; row < model->rowCount(); ++row)
                titles << model->index(row, 0).data().toString();
            // Escape closes the dialog, so that onHotkeyPressed returns and the titles can be
            // handed back.
            QTest::keyClick(dialog, Qt::Key_Escape);
        });
        window->onHotkeyPressed(HotKey::CONTENT);
        return titles;
    }

private slots:
    void init()
    {
        // Stored settings are cleared before each case, so only storedOptionListsTheOtherHeadings
        // has the setting on before the window opens.
        removeConfigIni();
        bookPath = dir.filePath("novel.txt");
        QFile::remove(dir.filePath("novel.bmk"));
        QString text = QStringLiteral(u"《山海》\n作者：某人\n\n序章 血月\n");
        // The first heading is written with the front matter; each later one follows 30 lines of
        // body text, which gives six headings in the order of all.
        for (const QString &heading : all.mid(1)) {
            for (int line = 0; line < 30; ++line)
                text += QStringLiteral(u"　　序章的故事讲完了，这是第%1行文字。\n").arg(line);
            text += heading + QLatin1Char('\n');
        }
        QFile file(bookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(text.toUtf8());
    }

    void cleanup() { window.reset(); }

    void withoutTheOptionOnlyTheUsualHeadings()
    {
        openWindow();
        // QTRY_COMPARE polls until the contents reach the expected size.
        QTRY_COMPARE(book()->getContents()->size(), usual.size());
        QCOMPARE(contentsTitles(), usual);
    }

    void storedOptionListsTheOtherHeadings()
    {
        getConfigIni()->setValue(QStringLiteral("window/moreHeadings"), true);
        openWindow();
        QTRY_COMPARE(book()->getContents()->size(), all.size());
        QCOMPARE(contentsTitles(), all);
    }

    void optionChosenWhileOpenShowsInTheNextContents()
    {
        openWindow();
        QTRY_COMPARE(book()->getContents()->size(), usual.size());
        ReaderConfig *config = window->reader()->getConfig();
        // Each contentsTitles call opens a new dialog, so it shows the list as the setting stands
        // at that moment, both after turning it on and after turning it off.
        config->setMoreHeadings(true);
        QCOMPARE(contentsTitles(), all);
        config->setMoreHeadings(false);
        QCOMPARE(contentsTitles(), usual);
    }
};

QTEST_MAIN(TestContentsHeadings)
#include "tst_contentsheadings.moc"
