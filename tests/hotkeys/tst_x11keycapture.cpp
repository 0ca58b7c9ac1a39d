#include "collecthotkeydialog.h"
#include "hotkeymanager.h"
#include "onekeysequenceedit.h"
#include "otherxclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include "x11/x11connection.h"
#include "freshconfig.h"
#include <QtTest>

#include <memory>

// The capture dialog on a real X server: the combinations pressed (with
// xdotool, through XTEST) are the reader's own global keys and keys that
// another client has grabbed, which without the dialog never reach it.
class X11KeyCaptureTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void captureGetsEveryCombination_data();
    void captureGetsEveryCombination();

private:
    static void xdotool(const QStringList &arguments);
};

void X11KeyCaptureTest::xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

void X11KeyCaptureTest::initTestCase()
{
    QVERIFY2(X11Connection::connection(), "this test needs the xcb platform");
}

void X11KeyCaptureTest::init()
{
    removeConfigIni();
}

void X11KeyCaptureTest::captureGetsEveryCombination_data()
{
    QTest::addColumn<QStringList>("heldByAnotherClient");
    QTest::addColumn<QStringList>("presses");
    QTest::addColumn<QString>("captured");

    QTest::newRow("the reader's contents key")
        << QStringList() << QStringList{"ctrl+alt+t"} << "Ctrl+Alt+T";
    QTest::newRow("contents then bookmarks key")
        << QStringList() << QStringList{"ctrl+alt+t", "ctrl+alt+b"} << "Ctrl+Alt+B";
    QTest::newRow("held by another client")
        << QStringList{"Ctrl+Alt+Q"} << QStringList{"ctrl+alt+q"} << "Ctrl+Alt+Q";
    QTest::newRow("plain key held by another client")
        << QStringList{"F9"} << QStringList{"F9"} << "F9";
    QTest::newRow("held key, then a modifier alone")
        << QStringList{"Ctrl+Alt+Q"} << QStringList{"ctrl+alt+q", "Control_L"} << "Ctrl+Alt+Q";
}

void X11KeyCaptureTest::captureGetsEveryCombination()
{
    QFETCH(QStringList, heldByAnotherClient);
    QFETCH(QStringList, presses);
    QFETCH(QString, captured);

    std::unique_ptr<OtherXClient> other;
    if (!heldByAnotherClient.isEmpty()) {
        other = std::make_unique<OtherXClient>(QStringLiteral(XKEYCLIENT), heldByAnotherClient);
        QVERIFY(other->holdsAll(heldByAnotherClient));
    }
    HotKeyManager manager;
    QSignalSpy commands(&manager, &HotKeyManager::hotKeyPressed);

    CollectHotKeyDialog dialog(QStringLiteral("Ctrl+Alt+H"), nullptr);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTRY_VERIFY_WITH_TIMEOUT(dialog.holdsKeyboard(), 5000);
    auto *const edit = dialog.findChild<OneKeySequenceEdit *>(QStringLiteral("keySequenceEdit"));
    QVERIFY(edit);

    for (const QString &press : presses)
        xdotool({QStringLiteral("key"), press});
    QTRY_COMPARE_WITH_TIMEOUT(edit->keySequence().toString(QKeySequence::PortableText), captured, 5000);
    // No command ran: the reader's own keys did not open their dialogs. The
    // keys came on the one connection, in order: what they set off has run
    // once what is queued has.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(commands.count(), 0);

    dialog.findChild<QPushButton *>(QStringLiteral("btn_save"))->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getKey().toString(QKeySequence::PortableText), captured);

    // Closed, the dialog gives the keyboard back and the global keys work.
    QVERIFY(!dialog.holdsKeyboard());
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+t")});
    QTRY_COMPARE_WITH_TIMEOUT(commands.count(), 1, 5000);
    QCOMPARE(commands[0][0].toInt(), int(HotKey::CONTENT_G));
}

QTEST_MAIN(X11KeyCaptureTest)
#include "tst_x11keycapture.moc"
