#include "config/configini.h"
#include "hotkeymanager.h"
#include "otherxclient.h"
#include "warningcollector.h"
#include "x11/x11connection.h"
#include "freshconfig.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QProcess>
#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <list>
#include <memory>

// The real desktop: a private Xvfb, xdotool for the presses and a second X
// client that takes the focus or grabs keys of its own.
class X11GlobalShortcutTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void globalKeysArriveWhileAnotherClientHasFocus_data();
    void globalKeysArriveWhileAnotherClientHasFocus();
    void globalKeyInOwnWindowActsOnce();
    void lockKeysDoNotMatter_data();
    void lockKeysDoNotMatter();
    void combinationHeldByAnotherClientIsRefusedButStored();
    void defaultHeldElsewhereGivesWayToAFallback_data();
    void defaultHeldElsewhereGivesWayToAFallback();
    void rebindingFreesTheOldCombination();
    void keyOutsideTheKeymapGrabsNothing();
    void resetAfterSwappedKeysRestoresEveryDefault();
    void destroyingTheManagerFreesEveryCombination();

private:
    OtherXClient &startClient(const QStringList &arguments);
    static void xdotool(const QStringList &arguments);
    static quint16 modifierState();
    static QStringList defaultGlobalKeys();

    std::list<std::unique_ptr<OtherXClient>> m_clients;
};

OtherXClient &X11GlobalShortcutTest::startClient(const QStringList &arguments)
{
    m_clients.push_back(std::make_unique<OtherXClient>(QStringLiteral(XKEYCLIENT), arguments));
    return *m_clients.back();
}

void X11GlobalShortcutTest::xdotool(const QStringList &arguments)
{
    QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), arguments), 0);
}

quint16 X11GlobalShortcutTest::modifierState()
{
    xcb_connection_t *const conn = X11Connection::connection();
    const xcb_query_pointer_cookie_t cookie = xcb_query_pointer(conn, X11Connection::rootWindow());
    xcb_query_pointer_reply_t *const reply = xcb_query_pointer_reply(conn, cookie, nullptr);
    const quint16 mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask;
}

QStringList X11GlobalShortcutTest::defaultGlobalKeys()
{
    QStringList keys;
    for (const HotKey::Binding &binding : HotKey::bindings)
        keys << QString::fromLatin1(binding.globalKey);
    return keys;
}

void X11GlobalShortcutTest::initTestCase()
{
    QVERIFY2(X11Connection::connection(), "this test needs the xcb platform");
}

void X11GlobalShortcutTest::init()
{
    removeConfigIni();
}

void X11GlobalShortcutTest::cleanup()
{
    m_clients.clear();
}

void X11GlobalShortcutTest::globalKeysArriveWhileAnotherClientHasFocus_data()
{
    QTest::addColumn<QString>("keys");
    QTest::addColumn<int>("code");

    QTest::newRow("next page") << "ctrl+alt+Right" << int(HotKey::NEXT_G);
    QTest::newRow("hide") << "ctrl+alt+Down" << int(HotKey::HIDE_G);
    QTest::newRow("show") << "ctrl+alt+Up" << int(HotKey::SHOW_G);
    QTest::newRow("previous chapter") << "ctrl+alt+bracketleft" << int(HotKey::BACK_CHAPTER_G);
    QTest::newRow("letter") << "ctrl+alt+o" << int(HotKey::OPEN_G);
}

void X11GlobalShortcutTest::globalKeysArriveWhileAnotherClientHasFocus()
{
    QFETCH(QString, keys);
    QFETCH(int, code);

    OtherXClient &other = startClient({QStringLiteral("focus")});
    const QString focused = other.lines().value(0);
    QVERIFY(focused.startsWith(QStringLiteral("focused ")));
    QProcess focus;
    focus.start(QStringLiteral("xdotool"), {QStringLiteral("getwindowfocus")});
    QVERIFY(focus.waitForFinished(5000));
    QCOMPARE(QString::fromLatin1(focus.readAllStandardOutput()).trimmed(), focused.mid(8));

    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    // Keys reach the program in the order they were typed: once a later
    // key has come, a second arrival of the first would have come before it.
    xdotool({QStringLiteral("key"), keys, QStringLiteral("ctrl+alt+h")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QCOMPARE(spy[0][0].toInt(), code);
    QCOMPARE(spy[1][0].toInt(), int(HotKey::HELP_G));
    other.stop();
}

namespace {

// Forwards its key presses to the manager, as the main window does.
class ForwardingWindow : public QWidget
{
public:
    explicit ForwardingWindow(HotKeyManager *manager) : m_manager(manager) {}

protected:
    void keyPressEvent(QKeyEvent *event) override { m_manager->onKeyPressed(event); }

private:
    HotKeyManager *const m_manager;
};

} // namespace

void X11GlobalShortcutTest::globalKeyInOwnWindowActsOnce()
{
    HotKeyManager manager;
    ForwardingWindow window(&manager);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));

    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    // The in-window key proves the window has the keyboard.
    xdotool({QStringLiteral("key"), QStringLiteral("Right")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 1, 5000);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT));

    // The global key must not arrive twice, once grabbed and once typed.
    // A later in-window key comes after a second arrival of the global one.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Right"), QStringLiteral("Right")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
    QCOMPARE(spy[1][0].toInt(), int(HotKey::NEXT_G));
    QCOMPARE(spy[2][0].toInt(), int(HotKey::NEXT));
}

void X11GlobalShortcutTest::lockKeysDoNotMatter_data()
{
    QTest::addColumn<QStringList>("locks");
    QTest::addColumn<int>("mask");

    QTest::newRow("caps lock") << QStringList{"Caps_Lock"} << int(XCB_MOD_MASK_LOCK);
    QTest::newRow("num lock") << QStringList{"Num_Lock"} << int(XCB_MOD_MASK_2);
    QTest::newRow("both") << QStringList{"Caps_Lock", "Num_Lock"}
                          << int(XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
}

void X11GlobalShortcutTest::lockKeysDoNotMatter()
{
    QFETCH(QStringList, locks);
    QFETCH(int, mask);

    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    for (const QString &lock : locks)
        xdotool({QStringLiteral("key"), lock});
    QCOMPARE(modifierState() & mask, mask);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+Right")});
    const bool arrived = spy.wait(5000);
    for (const QString &lock : locks)
        xdotool({QStringLiteral("key"), lock});
    QCOMPARE(modifierState() & mask, 0);
    QVERIFY(arrived);
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT_G));
}

void X11GlobalShortcutTest::combinationHeldByAnotherClientIsRefusedButStored()
{
    // A default without fallback keys: it stays refused.
    OtherXClient &other = startClient({QStringLiteral("Ctrl+Alt+M"), QStringLiteral("Ctrl+Alt+X")});
    QCOMPARE(other.lines().mid(0, 2),
             (QStringList{QStringLiteral("grabbed Ctrl+Alt+M"), QStringLiteral("grabbed Ctrl+Alt+X")}));

    // The refusals are the owner's to show; nothing goes to the log.
    WarningCollector warnings;
    auto manager = std::make_unique<HotKeyManager>();
    QCOMPARE(manager->refusedGlobalKeys(), QList<int>{HotKey::MENU_G});
    QCOMPARE(manager->refusal(HotKey::MENU_G), QxtGlobalShortcut::HeldElsewhere);
    QCOMPARE(manager->getHotKey(HotKey::MENU_G), QStringLiteral("Ctrl+Alt+M"));
    QVERIFY(manager->replacedDefaults().isEmpty());
    QSignalSpy refusals(manager.get(), &HotKeyManager::globalKeysRefused);
    QVERIFY(manager->saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+X"), true));
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals[0][0].value<QList<int>>(), QList<int>{HotKey::OPEN_G});
    QCOMPARE(manager->refusal(HotKey::OPEN_G), QxtGlobalShortcut::HeldElsewhere);
    QVERIFY(warnings.messages.isEmpty());
    QCOMPARE(manager->getHotKey(HotKey::OPEN_G), QStringLiteral("Ctrl+Alt+X"));
    const auto settings = getConfigIni();
    QCOMPARE(settings->value(QStringLiteral("key/101")).toString(), QStringLiteral("Ctrl+Alt+X"));

    // The refused keys go to their holder; the others still reach us.
    QSignalSpy spy(manager.get(), &HotKeyManager::hotKeyPressed);
    // The last key is ours too: once it has come, all before it have.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+m"), QStringLiteral("ctrl+alt+x"),
             QStringLiteral("ctrl+alt+Left"), QStringLiteral("ctrl+alt+Right")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 2, 5000);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::BACK_G));
    QCOMPARE(spy[1][0].toInt(), int(HotKey::NEXT_G));
}

void X11GlobalShortcutTest::defaultHeldElsewhereGivesWayToAFallback_data()
{
    // In the other client's keysym names: Next is the key Qt calls PgDown.
    QTest::addColumn<QStringList>("held");
    // The key of NEXT_G as stored in the settings file; empty for none.
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("replaced");
    QTest::newRow("first fallback") << QStringList{"Ctrl+Alt+Right"} << QString() << "Ctrl+Alt+PgDown"
                                    << "ctrl+alt+Next" << true;
    QTest::newRow("first fallback held too")
        << QStringList{"Ctrl+Alt+Right", "Ctrl+Alt+Next"} << QString() << "Ctrl+Alt+J" << "ctrl+alt+j" << true;
    // reset(true) writes every default: that is no choice of the user's.
    QTest::newRow("the default stored") << QStringList{"Ctrl+Alt+Right"} << "Ctrl+Alt+Right" << "Ctrl+Alt+PgDown"
                                        << "ctrl+alt+Next" << true;
    QTest::newRow("every fallback held") << QStringList{"Ctrl+Alt+Right", "Ctrl+Alt+Next", "Ctrl+Alt+J"}
                                         << QString() << "Ctrl+Alt+Right" << QString() << false;
    QTest::newRow("the user's own key is kept") << QStringList{"Ctrl+Alt+E"} << "Ctrl+Alt+E" << "Ctrl+Alt+E"
                                                << QString() << false;
}

void X11GlobalShortcutTest::defaultHeldElsewhereGivesWayToAFallback()
{
    QFETCH(QStringList, held);
    QFETCH(QString, stored);
    QFETCH(QString, expected);
    QFETCH(QString, press);
    QFETCH(bool, replaced);
    if (!stored.isEmpty())
        getConfigIni()->setValue(QStringLiteral("key/108"), stored);
    OtherXClient &other = startClient(held);
    QVERIFY(other.holdsAll(held));

    auto manager = std::make_unique<HotKeyManager>();
    QCOMPARE(manager->getHotKey(HotKey::NEXT_G), expected);
    QCOMPARE(manager->replacedDefault(HotKey::NEXT_G), replaced ? QStringLiteral("Ctrl+Alt+Right") : QString());
    QCOMPARE(manager->refusal(HotKey::NEXT_G),
             replaced ? QxtGlobalShortcut::NotRefused : QxtGlobalShortcut::HeldElsewhere);
    // Only the user's choices are written; a fallback never is.
    QCOMPARE(getConfigIni()->value(QStringLiteral("key/108")).toString(), stored);
    if (press.isEmpty())
        return;
    QSignalSpy spy(manager.get(), &HotKeyManager::hotKeyPressed);
    xdotool({QStringLiteral("key"), press});
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT_G));

    // Back to the defaults, the held one gives way again.
    manager->reset(true);
    QCOMPARE(manager->getHotKey(HotKey::NEXT_G), expected);
}

void X11GlobalShortcutTest::rebindingFreesTheOldCombination()
{
    HotKeyManager manager;
    QVERIFY(manager.saveHotKey(HotKey::NEXT_G, QStringLiteral("Ctrl+Alt+Z"), false));
    OtherXClient &other = startClient({QStringLiteral("Ctrl+Alt+Right"), QStringLiteral("Ctrl+Alt+Z")});
    QCOMPARE(other.lines().mid(0, 2),
             (QStringList{QStringLiteral("grabbed Ctrl+Alt+Right"), QStringLiteral("refused Ctrl+Alt+Z")}));

    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+z")});
    QVERIFY(spy.wait(5000));
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT_G));
}

void X11GlobalShortcutTest::keyOutsideTheKeymapGrabsNothing()
{
    // ÿ has no key on this keymap: the other client cannot place it either.
    OtherXClient &probe = startClient({QStringLiteral("Ctrl+Alt+ydiaeresis")});
    QCOMPARE(probe.lines().value(0), QStringLiteral("refused Ctrl+Alt+ydiaeresis"));
    probe.stop();

    HotKeyManager manager;
    const QString key =
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_ydiaeresis).toString(QKeySequence::PortableText);
    {
        WarningCollector warnings;
        QVERIFY(manager.saveHotKey(HotKey::OPEN_G, key, false));
        QCOMPARE(manager.refusal(HotKey::OPEN_G), QxtGlobalShortcut::NoSuchKey);
        QVERIFY(warnings.messages.isEmpty());
    }
    // Had key code 0 gone to the server, it would have taken every key
    // with Ctrl+Alt.
    OtherXClient &other = startClient({QStringLiteral("Ctrl+Alt+Q")});
    QCOMPARE(other.lines().value(0), QStringLiteral("grabbed Ctrl+Alt+Q"));
    WarningCollector unregisterWarning;
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QString(), false));
}

void X11GlobalShortcutTest::resetAfterSwappedKeysRestoresEveryDefault()
{
    HotKeyManager manager;
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+X"), true));
    QVERIFY(manager.saveHotKey(HotKey::CLOSE_G, QStringLiteral("Ctrl+Alt+O"), true));
    {
        // While the table is refilled, OPEN_G takes Ctrl+Alt+O over from
        // CLOSE_G before CLOSE_G moves on; the warnings of that hand-over
        // are expected, a lost key is not.
        WarningCollector warnings;
        manager.reset(true);
    }
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    // The last key is ours too: once it has come, all before it have.
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+o"), QStringLiteral("ctrl+alt+x"),
             QStringLiteral("ctrl+alt+c"), QStringLiteral("ctrl+alt+Right")});
    QTRY_COMPARE_WITH_TIMEOUT(spy.count(), 3, 5000);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::OPEN_G));
    QCOMPARE(spy[1][0].toInt(), int(HotKey::CLOSE_G));
    QCOMPARE(spy[2][0].toInt(), int(HotKey::NEXT_G));

    OtherXClient &other = startClient({QStringLiteral("Ctrl+Alt+X")});
    QCOMPARE(other.lines().value(0), QStringLiteral("grabbed Ctrl+Alt+X"));
}

void X11GlobalShortcutTest::destroyingTheManagerFreesEveryCombination()
{
    const QStringList keys = defaultGlobalKeys();
    QStringList refused;
    QStringList grabbed;
    for (const QString &key : keys) {
        refused << QStringLiteral("refused ") + key;
        grabbed << QStringLiteral("grabbed ") + key;
    }

    auto manager = std::make_unique<HotKeyManager>();
    OtherXClient &before = startClient(keys);
    QCOMPARE(before.lines().mid(0, keys.size()), refused);
    before.stop();

    manager.reset();
    OtherXClient &after = startClient(keys);
    QCOMPARE(after.lines().mid(0, keys.size()), grabbed);
}

QTEST_MAIN(X11GlobalShortcutTest)
#include "tst_x11globalshortcut.moc"
