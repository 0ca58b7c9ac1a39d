#include "dialogs/preferencedialog.h"
#include "freshconfig.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "hotkeys/keylinelabel.h"
#include "modalanswerer.h"
#include "privatesessionbus.h"
#include "qxtglobalshortcutprivate.h"
#include "shell/mainwindow.h"
#include "shortcutdesktop.h"
#include "standinportal.h"
#include "x11/x11connection.h"

#include <QApplication>
#include <QJsonArray>
#include <QLineEdit>
#include <QMessageBox>
#include <QtTest>

#include <memory>

// The reader in a Wayland session whose portal is a stand-in on the test's
// private bus: what the key fields show of the desktop's answers, and what
// the user is told when the desktop or the session cannot serve.
class PortalKeysTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    // On the test's X server.
    void fieldsShowWhatTheDesktopBound_data();
    void fieldsShowWhatTheDesktopBound();
    void aKeyLeftOutIsShownAsRefused();
    void aChangedKeyIsBoundAgain();
    void theDesktopChangesATrigger();
    void theSameKeysAgainAskNothing();

    // Offscreen: no X11 to fall back to.
    void declinedKeysAreShownAsRefused();
    void neitherPortalNorX11IsToldOnce();

private:
    void startPortal(const QStringList &arguments);
    void startReader();
    bool openPreferences();
    KeyLineLabel *field(const char *name);
    int visibleNotices() const;

    std::unique_ptr<StandInPortal> m_portal;
    std::unique_ptr<MainWindow> m_window;
};

namespace {

QString busAddress;

} // namespace

void PortalKeysTest::init()
{
    removeConfigIni();
}

void PortalKeysTest::cleanup()
{
    m_window.reset();
    m_portal.reset();
}

void PortalKeysTest::startPortal(const QStringList &arguments)
{
    m_portal = std::make_unique<StandInPortal>(QStringLiteral(PORTALSTANDIN), busAddress, arguments);
    QVERIFY(m_portal->isReady());
}

void PortalKeysTest::startReader()
{
    // The choice of desktop is made anew for every test, against the
    // portal (or none) that test started.
    QxtGlobalShortcutPrivate::setDesktop(ShortcutDesktop::create());
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Started behind the first paint: the update check is its last step.
    QTRY_VERIFY(m_window->updateDialog());
}

bool PortalKeysTest::openPreferences()
{
    m_window->onHotkeyPressed(HotKey::PREFERENCE);
    PreferenceDialog *const dialog = m_window->preferenceDialog();
    return dialog && QTest::qWaitForWindowExposed(dialog);
}

KeyLineLabel *PortalKeysTest::field(const char *name)
{
    auto *const found = m_window->preferenceDialog()->findChild<KeyLineLabel *>(QLatin1String(name));
    if (!found)
        qFatal("no key field %s", name);
    return found;
}

int PortalKeysTest::visibleNotices() const
{
    int notices = 0;
    for (QWidget *widget : QApplication::topLevelWidgets())
        notices += qobject_cast<QMessageBox *>(widget) && widget->isVisible() ? 1 : 0;
    return notices;
}

void PortalKeysTest::fieldsShowWhatTheDesktopBound_data()
{
    QTest::addColumn<QStringList>("portalArguments");
    QTest::addColumn<int>("lists");
    QTest::newRow("from the bind's answer") << QStringList{"--trigger", "next=Super+N"} << 0;
    QTest::newRow("from ListShortcuts")
        << QStringList{"--trigger", "next=Super+N", "--bind-without-list"} << 1;
}

void PortalKeysTest::fieldsShowWhatTheDesktopBound()
{
    QFETCH(QStringList, portalArguments);
    QFETCH(int, lists);
    QVERIFY(X11Connection::connection());
    startPortal(portalArguments);
    startReader();
    QVERIFY(openPreferences());

    // The user picked another key in the desktop's dialog for this one.
    QTRY_COMPARE(field("hotkey_next_g")->shownText(), QStringLiteral("Super+N"));
    QCOMPARE(m_portal->calls("ListShortcuts").size(), lists);
    // What the reader asked for stays the stored key.
    QCOMPARE(field("hotkey_next_g")->text(), QStringLiteral("Ctrl+Alt+Right"));
    QCOMPARE(field("hotkey_open_g")->shownText(), QStringLiteral("CTRL + ALT + o"));
    QVERIFY(field("hotkey_open_g")->refusal().isEmpty());
    // The in-window keys are the reader's own.
    QCOMPARE(field("hotkey_next")->shownText(), QStringLiteral("Right"));
    QVERIFY(!m_window->refusedKeysNotice());
}

void PortalKeysTest::aKeyLeftOutIsShownAsRefused()
{
    startPortal({"--leave-out", "find"});
    startReader();
    QTRY_VERIFY(m_window->refusedKeysNotice());
    QMessageBox *const notice = m_window->refusedKeysNotice();
    QVERIFY(notice->isVisible());
    QVERIFY(!notice->isModal());
    const QString text = notice->text();
    QVERIFY2(text.contains(QStringLiteral("Ctrl+Alt+F（查找）：桌面没有接受（被拒绝或未获允许）")), qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("Ctrl+Alt+Right")), qPrintable(text));
    QCOMPARE(visibleNotices(), 1);

    QVERIFY(openPreferences());
    KeyLineLabel *const refused = field("hotkey_find_g");
    QVERIFY(refused->toolTip().contains(QStringLiteral("桌面没有接受")));
    QVERIFY(refused->findChild<QLineEdit *>()->palette().color(QPalette::Text).red() > 150);
    QCOMPARE(refused->text(), QStringLiteral("Ctrl+Alt+F"));
    QVERIFY(field("hotkey_back_g")->refusal().isEmpty());
}

void PortalKeysTest::aChangedKeyIsBoundAgain()
{
    startPortal({});
    startReader();
    QVERIFY(openPreferences());
    QTRY_COMPARE(field("hotkey_help_g")->shownText(), QStringLiteral("CTRL + ALT + h"));
    const QString first = m_portal->calls("CreateSession").first().value("session").toString();

    QVERIFY(m_window->hotKeyManager()->saveHotKey(HotKey::HELP_G, QStringLiteral("Ctrl+Alt+Y"), true));
    // A session binds once: the old one goes, a new one binds the whole set.
    QTRY_COMPARE(m_portal->calls("BindShortcuts").size(), 2);
    QCOMPARE(m_portal->calls("Close").size(), 1);
    QCOMPARE(m_portal->calls("Close").first().value("session").toString(), first);
    // Under the same token as before.
    QCOMPARE(m_portal->calls("CreateSession").last().value("session").toString(), first);
    const QJsonArray shortcuts = m_portal->calls("BindShortcuts").last().value("shortcuts").toArray();
    QCOMPARE(shortcuts.size(), 17);
    QString help;
    for (const QJsonValue &entry : shortcuts) {
        if (entry.toObject().value("id").toString() == QLatin1String("help"))
            help = entry.toObject().value("properties").toObject().value("preferred_trigger").toString();
    }
    QCOMPARE(help, QStringLiteral("CTRL+ALT+y"));
    QTRY_COMPARE(field("hotkey_help_g")->shownText(), QStringLiteral("CTRL + ALT + y"));
}

void PortalKeysTest::theDesktopChangesATrigger()
{
    startPortal({});
    startReader();
    QVERIFY(openPreferences());
    QTRY_COMPARE(field("hotkey_back_g")->shownText(), QStringLiteral("CTRL + ALT + Left"));
    m_portal->command(QStringLiteral("changed back Alt+PgUp"));
    QTRY_COMPARE(field("hotkey_back_g")->shownText(), QStringLiteral("Alt+PgUp"));
    QCOMPARE(field("hotkey_next_g")->shownText(), QStringLiteral("CTRL + ALT + Right"));
    QVERIFY(field("hotkey_back_g")->toolTip().contains(QStringLiteral("Ctrl+Alt+Left")));
}

// Every bind may bring up the desktop's settings: a change that ends where
// it began asks nothing, and the fields still show what the desktop bound.
void PortalKeysTest::theSameKeysAgainAskNothing()
{
    startPortal({"--trigger", "next=Super+N"});
    startReader();
    QVERIFY(openPreferences());
    QTRY_COMPARE(field("hotkey_next_g")->shownText(), QStringLiteral("Super+N"));
    HotKeyManager *const keys = m_window->hotKeyManager();
    keys->reset(true);
    QVERIFY(keys->saveHotKey(HotKey::HELP_G, QStringLiteral("Ctrl+Alt+Y"), true));
    QVERIFY(keys->saveHotKey(HotKey::HELP_G, QStringLiteral("Ctrl+Alt+H"), true));
    m_window->preferenceDialog()->close();
    QVERIFY(openPreferences());
    QVERIFY(m_portal->settle());
    QCOMPARE(m_portal->calls("CreateSession").size(), 1);
    QCOMPARE(m_portal->calls("BindShortcuts").size(), 1);
    QVERIFY(m_portal->calls("Close").isEmpty());
    QCOMPARE(field("hotkey_next_g")->shownText(), QStringLiteral("Super+N"));
    QCOMPARE(field("hotkey_help_g")->shownText(), QStringLiteral("CTRL + ALT + h"));
    QVERIFY(field("hotkey_help_g")->refusal().isEmpty());
}

void PortalKeysTest::declinedKeysAreShownAsRefused()
{
    QVERIFY(!X11Connection::connection());
    startPortal({"--answer-bind", "2"});
    startReader();
    QTRY_VERIFY(m_window->refusedKeysNotice());
    const QString text = m_window->refusedKeysNotice()->text();
    for (const char *line : {"Ctrl+Alt+Right（下一页）：桌面没有接受", "Ctrl+Alt+Down（隐藏窗口）：桌面没有接受",
                             "Ctrl+Alt+]（下一章）：桌面没有接受"})
        QVERIFY2(text.contains(QString::fromUtf8(line)), qPrintable(text));
    QCOMPARE(m_window->hotKeyManager()->refusedGlobalKeys().size(), 17);
    QVERIFY(openPreferences());
    QVERIFY(!field("hotkey_next_g")->refusal().isEmpty());
    // The in-window key is the reader's own and still works (without a
    // book it says there is no page to turn).
    m_window->preferenceDialog()->close();
    QSignalSpy commands(m_window->hotKeyManager(), &HotKeyManager::hotKeyPressed);
    ModalAnswerer answerer;
    QTest::keyClick(m_window.get(), Qt::Key_Right);
    QCOMPARE(commands.count(), 1);
    QCOMPARE(commands.first().value(0).toInt(), int(HotKey::NEXT));
}

void PortalKeysTest::neitherPortalNorX11IsToldOnce()
{
    QVERIFY(!X11Connection::connection());
    // The bus has no portal at all.
    startReader();
    QTRY_VERIFY(m_window->refusedKeysNotice());
    QMessageBox *const notice = m_window->refusedKeysNotice();
    QVERIFY2(notice->text().contains(QStringLiteral("全局快捷键不可用")), qPrintable(notice->text()));
    // One sentence for the session, not one line per key.
    QVERIFY2(!notice->text().contains(QStringLiteral("Ctrl+Alt+")), qPrintable(notice->text()));
    QCOMPARE(visibleNotices(), 1);
    notice->close();
    QTRY_VERIFY(!m_window->refusedKeysNotice());

    // A later change of keys does not say it again.
    QVERIFY(m_window->hotKeyManager()->saveHotKey(HotKey::HELP_G, QStringLiteral("Ctrl+Alt+Y"), true));
    // Without a desktop to ask, whatever it would say is said at once.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(!m_window->refusedKeysNotice());
    QCOMPARE(m_window->hotKeyManager()->refusal(HotKey::HELP_G), QxtGlobalShortcut::NoGlobalKeys);
}

int main(int argc, char *argv[])
{
    // The bus and the session type are in place before the application
    // exists: parts of Qt reach for the session bus as it starts.
    PrivateSessionBus bus;
    if (bus.address().isEmpty())
        qFatal("the private session bus did not start");
    busAddress = bus.address();
    qputenv("DBUS_SESSION_BUS_ADDRESS", busAddress.toUtf8());
    qputenv("XDG_SESSION_TYPE", "wayland");
    // Qt itself would read the session type as a wish for its Wayland
    // plugin; this test runs on its X server or offscreen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    PortalKeysTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_portalkeys.moc"
