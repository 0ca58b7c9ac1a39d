/*
 * Tests ColorButton, JComboBox and LinkLabel on their own, without the main window. A colour
 * dialog that a click opens is answered or cancelled by a ModalWatcher from answerColorDialog,
 * which also records that a dialog appeared. Opening a link is observed by making a UrlRecorder
 * the QDesktopServices handler for four schemes during a single press, so no real browser starts.
 */
#include "dialogs/colorbutton.h"
#include "modalwatcher.h"
#include "urlrecorder.h"
#include "dialogs/jcombobox.h"
#include "dialogs/linklabel.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QColorDialog>
#include <QDesktopServices>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>
#include <QtTest>

#include <memory>


class TestSmallWidgets : public QObject
{
    Q_OBJECT

private:
    // Answers the next modal colour dialog while the watcher returned lives;
    // with an invalid colour it cancels.
    static std::unique_ptr<ModalWatcher> answerColorDialog(const QColor &answer, bool *seen)
    {
        // Captures answer by value and seen as a pointer; the flag it points to must outlive the
        // returned watcher, which holds for the locals in each test.
        return std::make_unique<ModalWatcher>(QStringLiteral("QColorDialog"), [answer, seen](QWidget *modal) {
            auto *dialog = static_cast<QColorDialog *>(modal);
            *seen = true;
            if (answer.isValid()) {
                dialog->setCurrentColor(answer);
                dialog->accept();
            } else {
                dialog->reject();
            }
        });
    }

private slots:
    void colorButtonLeftClickReportsChosenColor()
    {
        ColorButton button;
        // At 40 by 20 pixels the centre is (20, 10), where the painted colour is sampled later;
        // mouseClick with no position also hits the centre.
        button.resize(40, 20);
        button.setColor(Qt::red);
        QSignalSpy selected(&button, &ColorButton::colorSelected);
        bool seen = false;
        const auto watcher = answerColorDialog(QColor(0x12, 0x34, 0x56), &seen);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(selected.count(), 1);
        // The signal's first argument carries the chosen colour.
        QCOMPARE(selected.at(0).at(0).value<QColor>(), QColor(0x12, 0x34, 0x56));
        QCOMPARE(button.getColor(), QColor(0x12, 0x34, 0x56));
    }

    void colorButtonCancelKeepsColorAndEmitsNothing()
    {
        ColorButton button;
        button.resize(40, 20);
        button.setColor(Qt::green);
        QSignalSpy selected(&button, &ColorButton::colorSelected);
        bool seen = false;
        const auto watcher = answerColorDialog(QColor(), &seen);
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY(seen);
        QCOMPARE(selected.count(), 0);
        QCOMPARE(button.getColor(), QColor(Qt::green));
        // Cancelling also leaves the painted centre pixel in the old colour.
        QCOMPARE(button.grab().toImage().pixelColor(20, 10), QColor(Qt::green));
    }

    void colorButtonOtherButtonsDoNothing()
    {
        ColorButton button;
        button.resize(40, 20);
        QSignalSpy clicked(&button, &ColorButton::clicked);
        QSignalSpy selected(&button, &ColorButton::colorSelected);
        bool seen = false;
        // Should a dialog open after all, close it so that the test fails
        // instead of hanging.
        const auto watcher = answerColorDialog(QColor(), &seen);
        QTest::mouseClick(&button, Qt::RightButton);
        QTest::mouseClick(&button, Qt::MiddleButton);
        // A dialog asked for in passing comes up once what is queued has run.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!seen);
        QCOMPARE(clicked.count(), 0);
        QCOMPARE(selected.count(), 0);
    }

    void colorButtonSetColorPaintsWithoutEmitting()
    {
        ColorButton button;
        button.resize(40, 20);
        // A new button starts out black.
        QCOMPARE(button.getColor(), QColor(Qt::black));
        QSignalSpy selected(&button, &ColorButton::colorSelected);
        button.setColor(QColor(0xab, 0xcd, 0xef));
        QCOMPARE(selected.count(), 0);
        QCOMPARE(button.getColor(), QColor(0xab, 0xcd, 0xef));
        QCOMPARE(button.grab().toImage().pixelColor(20, 10), QColor(0xab, 0xcd, 0xef));
    }

    void comboLeftClickEmitsAndKeepsListClosed()
    {
        JComboBox combo;
        combo.addItems({"a", "b", "c"});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        QSignalSpy clicked(&combo, &JComboBox::clicked);
        QTest::mouseClick(&combo, Qt::LeftButton);
        QCOMPARE(clicked.count(), 1);
        // Lets any queued request to show the popup run before checking that the list stayed
        // closed.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QVERIFY(!combo.view()->isVisible());
        QTest::mouseClick(&combo, Qt::RightButton);
        QCOMPARE(clicked.count(), 1);
        QVERIFY(!combo.view()->isVisible());
        // Neither click changed the selection.
        QCOMPARE(combo.currentIndex(), 0);
    }

    void comboKeyboardStillWorks()
    {
        JComboBox combo;
        combo.addItems({"a", "b", "c"});
        combo.show();
        QVERIFY(QTest::qWaitForWindowExposed(&combo));
        // Keyboard navigation still works: Down moves from index 0 to 1.
        QTest::keyClick(&combo, Qt::Key_Down);
        QCOMPARE(combo.currentIndex(), 1);
    }

    void linkLabelLooksLikeALink()
    {
        LinkLabel label;
        QCOMPARE(label.styleSheet(), QStringLiteral("text-decoration:underline;color: rgb(21, 107, 255);"));
        QCOMPARE(label.cursor().shape(), Qt::PointingHandCursor);
    }

    void linkLabelOpensOnlyWebLinks_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<int>("button");
        QTest::addColumn<bool>("opens");
        // Only http and https links open, whatever the case of the scheme; the right button opens
        // too.
        QTest::newRow("http") << "http://example.org/help?id=596" << int(Qt::LeftButton) << true;
        QTest::newRow("https") << "https://example.org/" << int(Qt::LeftButton) << true;
        QTest::newRow("upper case scheme") << "HTTP://example.org/" << int(Qt::LeftButton) << true;
        QTest::newRow("right button") << "https://example.org/" << int(Qt::RightButton) << true;
        QTest::newRow("ftp") << "ftp://example.org/" << int(Qt::LeftButton) << false;
        QTest::newRow("file") << "file:///etc/passwd" << int(Qt::LeftButton) << false;
        QTest::newRow("empty") << "" << int(Qt::LeftButton) << false;
    }

    void linkLabelOpensOnlyWebLinks()
    {
        QFETCH(QString, link);
        QFETCH(int, button);
        QFETCH(bool, opens);
        UrlRecorder recorder;
        // These handlers replace the system ones for the four schemes, so a link that opens
        // reaches recorder.opened instead of a browser.
        for (const char *scheme : {"http", "https", "ftp", "file"})
            QDesktopServices::setUrlHandler(scheme, &recorder, "open");
        LinkLabel label;
        label.setText("link");
        label.setLink(link);
        QCOMPARE(label.getLink(), link);
        QSignalSpy clicked(&label, &LinkLabel::clicked);
        // Acts on the press alone; no release is sent.
        QTest::mousePress(&label, Qt::MouseButton(button));
        // The handlers are removed right after the press, before any check that could leave them
        // installed.
        for (const char *scheme : {"http", "https", "ftp", "file"})
            QDesktopServices::unsetUrlHandler(scheme);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(recorder.opened.count(), opens ? 1 : 0);
        if (opens)
            QCOMPARE(recorder.opened.first(), QUrl(link, QUrl::TolerantMode));
    }
};

QTEST_MAIN(TestSmallWidgets)
#include "tst_smallwidgets.moc"
