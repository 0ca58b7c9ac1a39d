/*
 * Runs the reader on a live X server while an OtherXClient, started before the reader, holds
 * chosen key combinations. A message handler installed once for the whole run copies every log
 * message that mentions QxtGlobalShortcut into globalKeyLog and passes every message on; each test
 * requires that log to stay empty. For each test, init removes the config and clears the log,
 * holdKeysElsewhere starts the other client, and startReader shows the window and waits for its
 * update dialog. The tests then inspect the start-up notice and the key fields of the preferences
 * dialog, or capture a key in those fields with xdotool, and cleanup destroys the window before
 * the other client.
 */
#include "config/configini.h"
#include "dialogs/preferencedialog.h"
#include "hotkeys/collecthotkeydialog.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "hotkeys/keylinelabel.h"
#include "hotkeys/onekeysequenceedit.h"
#include "modalanswerer.h"
#include "otherxclient.h"
#include "shell/mainwindow.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTimer>
#include "x11/x11connection.h"
#include "freshconfig.h"
#include <QtTest>

#include <memory>

namespace {

// Filled by collectGlobalKeyLog across the whole run; init clears it before each test.
QStringList globalKeyLog;
// The handler that was installed before ours, saved by initTestCase; every message is still handed
// to it.
QtMessageHandler passOn = nullptr;

// Keeps what the global-key service writes to the log, which the user
// never reads; everything else goes on as usual.
void collectGlobalKeyLog(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Matches by substring anywhere in the message text.
    if (message.contains(QLatin1String("QxtGlobalShortcut")))
        globalKeyLog << message;
    passOn(type, context, message);
}

} // namespace

// The reader on a real X server while a second client holds some of its
// global keys: what the user is told, what the key tab shows, and what a
// key captured in the preferences does.
class RefusedKeysX11Test : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void refusedKeysAtStartGiveOneNoticeAndMarkedFields();
    void captureInThePreferences_data();
    void captureInThePreferences();

private:
    void holdKeysElsewhere(const QStringList &combinations);
    void startReader();
    PreferenceDialog *openPreferences();
    KeyLineLabel *field(const char *name);
    // Clicks a key field, presses keys in the capture dialog it opens and
    // saves what the dialog shows once it shows expected.
    void captureWithXdotool(KeyLineLabel *target, const QString &keys, const QString &expected);

    // cleanup resets m_window before m_client, so the reader goes away while the other client
    // still holds its keys.
    std::unique_ptr<OtherXClient> m_client;
    std::unique_ptr<MainWindow> m_window;
};

void RefusedKeysX11Test::initTestCase()
{
    // A null connection means the platform is not xcb; a failure in initTestCase skips every test
    // in the class.
    QVERIFY2(X11Connection::connection(), "this test needs the xcb platform");
    passOn = qInstallMessageHandler(collectGlobalKeyLog);
}

void RefusedKeysX11Test::init()
{
    removeConfigIni();
    globalKeyLog.clear();
}

void RefusedKeysX11Test::cleanup()
{
    m_window.reset();
    m_client.reset();
}

void RefusedKeysX11Test::holdKeysElsewhere(const QStringList &combinations)
{
    // XKEYCLIENT is the client program the build names; holdsAll confirms that every grab is in
    // place before the reader starts and tries to take the same keys.
    m_client = std::make_unique<OtherXClient>(QStringLiteral(XKEYCLIENT), combinations);
    QVERIFY(m_client->holdsAll(combinations));
}

void RefusedKeysX11Test::startReader()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // The start-up notice, if any, comes from the event loop behind the
    // first paint, just before the update check begins.
    QTRY_VERIFY(m_window->updateDialog());
}

PreferenceDialog *RefusedKeysX11Test::openPreferences()
{
    m_window->onHotkeyPressed(HotKey::PREFERENCE);
    PreferenceDialog *const dialog = m_window->preferenceDialog();
    // Returns null both when no dialog was created and when it exists but was never exposed.
    if (dialog && !QTest::qWaitForWindowExposed(dialog))
        return nullptr;
    return dialog;
}

KeyLineLabel *RefusedKeysX11Test::field(const char *name)
{
    auto *const found = m_window->preferenceDialog()->findChild<KeyLineLabel *>(QLatin1String(name));
    // Aborts the run rather than hand a null field to callers that dereference it.
    if (!found)
        qFatal("no key field %s", name);
    return found;
}

void RefusedKeysX11Test::captureWithXdotool(KeyLineLabel *target, const QString &keys,
                                            const QString &expected)
{
    // Set inside the watcher's lambda by reference; the watcher runs during the mouse click below,
    // so the value is final by the QVERIFY2.
    bool saved = false;
    const ModalWatcher capture(QStringLiteral("CollectHotKeyDialog"), [&](QWidget *modal) {
        auto *const collect = static_cast<CollectHotKeyDialog *>(modal);
        const auto *const edit = collect->findChild<OneKeySequenceEdit *>(QStringLiteral("keySequenceEdit"));
        // Gives up on a capture that never shows the key instead of hanging.
        if (QTest::qWaitFor([collect] { return collect->holdsKeyboard(); }, 10000)) {
            // QProcess::execute blocks until xdotool exits, so the key events have been sent
            // before the polling starts.
            QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys});
            // Polls the edit's portable text; pressing "ctrl+alt+q" is expected to show
            // "Ctrl+Alt+Q".
            saved = QTest::qWaitFor(
                [&] { return edit->keySequence().toString(QKeySequence::PortableText) == expected; }, 10000);
        }
        if (saved)
            collect->findChild<QPushButton *>(QStringLiteral("btn_save"))->click();
        else
            collect->reject();
    });
    QTest::mouseClick(target->findChild<QLineEdit *>(), Qt::LeftButton);
    QVERIFY2(saved, qPrintable(QStringLiteral("the capture field never showed ") + expected));
}

void RefusedKeysX11Test::refusedKeysAtStartGiveOneNoticeAndMarkedFields()
{
    // Two of the reader's global keys are taken before it starts, so both should be reported in a
    // single notice.
    holdKeysElsewhere({QStringLiteral("Ctrl+Alt+O"), QStringLiteral("Ctrl+Alt+C")});
    startReader();

    QMessageBox *const notice = m_window->refusedKeysNotice();
    QVERIFY(notice);
    QVERIFY(notice->isVisible());
    // It informs; it blocks neither the reader nor the other windows.
    QVERIFY(!notice->isModal());
    QCOMPARE(notice->windowModality(), Qt::NonModal);
    QVERIFY(!QApplication::activeModalWidget());
    const QString text = notice->text();
    QVERIFY2(text.contains(QStringLiteral("Ctrl+Alt+O（打开文件）：已被其他程序占用")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("Ctrl+Alt+C（关闭文件）：已被其他程序占用")), qPrintable(text));
    // Ctrl+Alt+T is not held by the other client, so it must not be listed.
    QVERIFY2(!text.contains(QStringLiteral("Ctrl+Alt+T")), qPrintable(text));
    // Counts visible message boxes among top-level widgets; one notice covers both refused keys.
    int notices = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        notices += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    QCOMPARE(notices, 1);
    QVERIFY2(globalKeyLog.isEmpty(), qPrintable(globalKeyLog.join(QLatin1Char('\n'))));

    QVERIFY(openPreferences());
    for (const char *name : {"hotkey_open_g", "hotkey_close_g"}) {
        KeyLineLabel *const refused = field(name);
        QVERIFY2(refused->toolTip().contains(QStringLiteral("已被其他程序占用")), name);
        // The refused field's text is drawn in a reddish colour, checked here as a red component
        // above 150.
        QVERIFY(refused->findChild<QLineEdit *>()->palette().color(QPalette::Text).red() > 150);
        // The key is still shown and still bound: nothing was unbound.
        QVERIFY(!refused->text().isEmpty());
    }
    QCOMPARE(field("hotkey_open_g")->text(), QStringLiteral("Ctrl+Alt+O"));
    // Fields whose keys were not taken carry neither a refusal nor a tooltip.
    for (const char *name : {"hotkey_open", "hotkey_back_g", "hotkey_help_g"}) {
        QVERIFY2(field(name)->refusal().isEmpty(), name);
        QVERIFY2(field(name)->toolTip().isEmpty(), name);
    }
}

void RefusedKeysX11Test::captureInThePreferences_data()
{
    // Each row names a key field and its HotKey code, the xdotool key spec, the text the capture
    // should show, and the binding expected afterwards.
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("press");
    QTest::addColumn<QString>("captured");
    QTest::addColumn<QString>("keyAfter");
    // taken expects an "already taken" box and no stored value; refused expects the field's
    // refusal and a notice.
    QTest::addColumn<bool>("taken");
    QTest::addColumn<bool>("refused");

    // Ctrl+Alt+Q belongs to the other client in every row.
    QTest::newRow("global key another program holds")
        << "hotkey_help_g" << int(HotKey::HELP_G) << "ctrl+alt+q" << "Ctrl+Alt+Q" << "Ctrl+Alt+Q"
        << false << true;
    // Ctrl+Alt+T is one of the reader's own global keys, so the find action keeps its binding F.
    QTest::newRow("the reader's global key for an in-window action")
        << "hotkey_find" << int(HotKey::FIND) << "ctrl+alt+t" << "Ctrl+Alt+T" << "F" << true << false;
    // Ctrl+Alt+B already belongs to another global action, so help keeps Ctrl+Alt+H.
    QTest::newRow("another action's global key for a global action")
        << "hotkey_help_g" << int(HotKey::HELP_G) << "ctrl+alt+b" << "Ctrl+Alt+B" << "Ctrl+Alt+H"
        << true << false;
    QTest::newRow("free key") << "hotkey_help_g" << int(HotKey::HELP_G) << "ctrl+alt+y"
                              << "Ctrl+Alt+Y" << "Ctrl+Alt+Y" << false << false;
}

void RefusedKeysX11Test::captureInThePreferences()
{
    QFETCH(QString, fieldName);
    QFETCH(int, code);
    QFETCH(QString, press);
    QFETCH(QString, captured);
    QFETCH(QString, keyAfter);
    QFETCH(bool, taken);
    QFETCH(bool, refused);

    holdKeysElsewhere({QStringLiteral("Ctrl+Alt+Q")});
    startReader();
    // The held key causes no notice at start; in the refused row a notice appears only after the
    // capture.
    QVERIFY(!m_window->refusedKeysNotice());
    QVERIFY(openPreferences());
    HotKeyManager *const manager = m_window->hotKeyManager();
    // Records any command the manager emits, to prove that the captured keys were not also acted
    // on.
    QSignalSpy commands(manager, &HotKeyManager::hotKeyPressed);
    KeyLineLabel *const target = field(fieldName.toLatin1().constData());

    // Collects any message box that appears while it is alive, so the capture cannot block on one.
    ModalAnswerer answerer;
    captureWithXdotool(target, press, captured);
    // The reader's own keys were captured, not run.
    QCOMPARE(commands.count(), 0);

    const auto keyCode = HotKey::KeyCode(code);
    QCOMPARE(manager->getHotKey(keyCode), keyAfter);
    QCOMPARE(target->text(), keyAfter);
    // Keys are stored under "key/" followed by the numeric HotKey code.
    const QVariant stored = getConfigIni()->value(QStringLiteral("key/%1").arg(code));
    if (taken) {
        QCOMPARE(answerer.texts(), QStringList{QStringLiteral("此快捷键已被占用")});
        QVERIFY(!stored.isValid());
    } else {
        QVERIFY(answerer.boxes.isEmpty());
        // Never the empty text of an unbound key.
        QCOMPARE(stored.toString(), keyAfter);
    }

    // Only capturing a key that the other client holds marks the field as refused.
    QCOMPARE(target->refusal().isEmpty(), !refused);
    QMessageBox *const notice = m_window->refusedKeysNotice();
    QCOMPARE(notice != nullptr, refused);
    if (refused) {
        QVERIFY(!notice->isModal());
        QVERIFY2(notice->text().contains(QStringLiteral("Ctrl+Alt+Q（帮助）：已被其他程序占用")),
                 qPrintable(notice->text()));
    }
    QVERIFY2(globalKeyLog.isEmpty(), qPrintable(globalKeyLog.join(QLatin1Char('\n'))));
}

QTEST_MAIN(RefusedKeysX11Test)
#include "tst_refusedkeys_x11.moc"
