#include "config/configini.h"
#include "fakeshortcutdesktop.h"
#include "hotkeymanager.h"
#include "qxtglobalshortcutprivate.h"
#include "warningcollector.h"

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Pair = FakeShortcutDesktop::Pair;
using StoredKeys = QMap<int, QString>;

class HotKeyManagerTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void freshStartUsesDefaultsAndWritesNothing();
    void everyDefaultGlobalKeyReachesItsCode();
    void saveHotKeyRules_data();
    void saveHotKeyRules();
    void unchangedKeyWritesNothing();
    void severalCodesMayBeUnbound();
    void refusedGlobalKeyIsKeptAndSaved();
    void storedKeysLoad();
    void storedSwapLoadsNeither();
    void keyPressMatching_data();
    void keyPressMatching();
    void resetWithSaveWritesEveryDefault();
    void destroyingReleasesEveryGlobalKey();

private:
    static QString iniPath();
    static QMap<QString, QString> storedKeys();
    static void store(const QMap<int, QString> &keys);

    FakeShortcutDesktop *desktop = nullptr;
};

QString HotKeyManagerTest::iniPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/myconfig.ini");
}

QMap<QString, QString> HotKeyManagerTest::storedKeys()
{
    QMap<QString, QString> keys;
    const auto settings = getConfigIni();
    settings->beginGroup(QStringLiteral("key"));
    for (const QString &name : settings->childKeys())
        keys.insert(name, settings->value(name).toString());
    settings->endGroup();
    return keys;
}

void HotKeyManagerTest::store(const QMap<int, QString> &keys)
{
    const auto settings = getConfigIni();
    settings->beginGroup(QStringLiteral("key"));
    for (auto it = keys.cbegin(); it != keys.cend(); ++it)
        settings->setValue(QString::number(it.key()), it.value());
    settings->endGroup();
}

void HotKeyManagerTest::init()
{
    QFile::remove(iniPath());
    auto fake = std::make_unique<FakeShortcutDesktop>();
    desktop = fake.get();
    QxtGlobalShortcutPrivate::setDesktop(std::move(fake));
}

void HotKeyManagerTest::cleanup()
{
    QVERIFY2(QxtGlobalShortcutPrivate::shortcuts.isEmpty(), "a manager left a registration behind");
}

void HotKeyManagerTest::freshStartUsesDefaultsAndWritesNothing()
{
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);

    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    manager.onKeyPressed(&o);
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::OPEN));
    QCOMPARE(spy[1][0].toInt(), int(HotKey::HIDE_G));
    QVERIFY(storedKeys().isEmpty());
    QVERIFY(!getConfigIni()->childGroups().contains(QStringLiteral("key")));
}

void HotKeyManagerTest::everyDefaultGlobalKeyReachesItsCode()
{
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    for (const HotKey::Binding &binding : HotKey::bindings) {
        spy.clear();
        desktop->press(QString::fromLatin1(binding.globalKey));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toInt(), binding.code + HotKey::GLOBAL_OFFSET);
        QCOMPARE(manager.getHotKey(binding.code), QString::fromLatin1(binding.windowKey));
    }
    QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()));
}

void HotKeyManagerTest::saveHotKeyRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("keyAfter");

    QTest::newRow("in-window key taken by a global one")
        << int(HotKey::FIND) << "Ctrl+Alt+O" << false << "F";
    QTest::newRow("global key taken by an in-window one")
        << int(HotKey::OPEN_G) << "O" << false << "Ctrl+Alt+O";
    QTest::newRow("in-window key taken by another in-window one")
        << int(HotKey::FIND) << "C" << false << "F";
    QTest::newRow("global key taken by another global one")
        << int(HotKey::NEXT_G) << "Ctrl+Alt+Left" << false << "Ctrl+Alt+Right";
    QTest::newRow("free in-window key") << int(HotKey::FIND) << "Ctrl+F" << true << "Ctrl+F";
    QTest::newRow("free global key") << int(HotKey::NEXT_G) << "Meta+Space" << true << "Meta+Space";
    QTest::newRow("in-window unbound") << int(HotKey::FIND) << "" << true << "";
    QTest::newRow("global unbound") << int(HotKey::NEXT_G) << "" << true << "";
}

void HotKeyManagerTest::saveHotKeyRules()
{
    QFETCH(int, code);
    QFETCH(QString, key);
    QFETCH(bool, accepted);
    QFETCH(QString, keyAfter);

    HotKeyManager manager;
    const QString before = manager.getHotKey(HotKey::KeyCode(code));
    QCOMPARE(manager.saveHotKey(HotKey::KeyCode(code), key, true), accepted);
    QCOMPARE(manager.getHotKey(HotKey::KeyCode(code)), keyAfter);

    const QMap<QString, QString> stored = storedKeys();
    if (accepted)
        QCOMPARE(stored, (QMap<QString, QString>{{QString::number(code), key}}));
    else
        QVERIFY(stored.isEmpty());

    if (HotKey::isGlobal(code)) {
        // The desktop holds the new combination and no longer the old one.
        QCOMPARE(desktop->held.contains(FakeShortcutDesktop::pairOf(before)), !accepted);
        if (!keyAfter.isEmpty())
            QVERIFY(desktop->held.contains(FakeShortcutDesktop::pairOf(keyAfter)));
        QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()) - (keyAfter.isEmpty() ? 1 : 0));
    }
}

void HotKeyManagerTest::unchangedKeyWritesNothing()
{
    HotKeyManager manager;
    const int attempts = desktop->attempts.size();
    QVERIFY(manager.saveHotKey(HotKey::NEXT, QStringLiteral("Right"), true));
    QVERIFY(manager.saveHotKey(HotKey::NEXT_G, QStringLiteral("Ctrl+Alt+Right"), true));
    QVERIFY(storedKeys().isEmpty());
    QCOMPARE(desktop->attempts.size(), attempts);
}

void HotKeyManagerTest::severalCodesMayBeUnbound()
{
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    for (const HotKey::KeyCode code : {HotKey::OPEN, HotKey::CLOSE, HotKey::OPEN_G, HotKey::CLOSE_G})
        QVERIFY(manager.saveHotKey(code, QString(), true));

    QCOMPARE(storedKeys(), (QMap<QString, QString>{
                               {"1", ""}, {"2", ""}, {"101", ""}, {"102", ""}}));
    // A press Qt cannot name gives an empty text, which must not find an
    // unbound code.
    QKeyEvent unnamed(QEvent::KeyPress, 0, Qt::NoModifier);
    manager.onKeyPressed(&unnamed);
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier);
    manager.onKeyPressed(&o);
    desktop->press(QStringLiteral("Ctrl+Alt+O"));
    QCOMPARE(spy.count(), 0);
    QCOMPARE(manager.findKeyCodeByName(QStringLiteral("O")), -1);
}

void HotKeyManagerTest::refusedGlobalKeyIsKeptAndSaved()
{
    desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Q")));
    HotKeyManager manager;
    WarningCollector warnings;
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+Q"), true));
    QCOMPARE(warnings.messages,
             QStringList{QStringLiteral("QxtGlobalShortcut failed to register: \"Ctrl+Alt+Q\"")});
    QCOMPARE(manager.getHotKey(HotKey::OPEN_G), QStringLiteral("Ctrl+Alt+Q"));
    QCOMPARE(storedKeys().value(QStringLiteral("101")), QStringLiteral("Ctrl+Alt+Q"));
    // Still counts as taken for every other code.
    QVERIFY(!manager.saveHotKey(HotKey::CLOSE_G, QStringLiteral("Ctrl+Alt+Q"), true));
    QVERIFY(!manager.bindGlobalKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+Q")));
    warnings.messages.clear();
    QVERIFY(manager.bindGlobalKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+O")));
}

void HotKeyManagerTest::storedKeysLoad()
{
    store({{HotKey::NEXT, QStringLiteral("Space")}, {HotKey::NEXT_G, QStringLiteral("Ctrl+Shift+N")}});
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);

    QCOMPARE(manager.getHotKey(HotKey::NEXT), QStringLiteral("Space"));
    QCOMPARE(manager.getHotKey(HotKey::NEXT_G), QStringLiteral("Ctrl+Shift+N"));
    QVERIFY(!desktop->held.contains(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Right"))));
    desktop->press(QStringLiteral("Ctrl+Shift+N"));
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    manager.onKeyPressed(&space);
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT_G));
    QCOMPARE(spy[1][0].toInt(), int(HotKey::NEXT));
}

void HotKeyManagerTest::storedSwapLoadsNeither()
{
    store({{HotKey::OPEN, QStringLiteral("C")}, {HotKey::CLOSE, QStringLiteral("O")}});
    HotKeyManager manager;
    QCOMPARE(manager.getHotKey(HotKey::OPEN), QStringLiteral("O"));
    QCOMPARE(manager.getHotKey(HotKey::CLOSE), QStringLiteral("C"));
    QCOMPARE(storedKeys(), (QMap<QString, QString>{{"1", "C"}, {"2", "O"}}));
}

void HotKeyManagerTest::keyPressMatching_data()
{
    QTest::addColumn<StoredKeys>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected"); // -1: nothing emitted

    const StoredKeys none;
    QTest::newRow("letter") << none << int(Qt::Key_O) << 0 << int(HotKey::OPEN);
    QTest::newRow("shift must match too") << none << int(Qt::Key_O) << int(Qt::ShiftModifier) << -1;
    QTest::newRow("keypad left") << none << int(Qt::Key_Left) << int(Qt::KeypadModifier)
                                 << int(HotKey::BACK);
    QTest::newRow("keypad up") << none << int(Qt::Key_Up) << int(Qt::KeypadModifier)
                               << int(HotKey::SHOW);
    QTest::newRow("bracket") << none << int(Qt::Key_BracketLeft) << 0 << int(HotKey::BACK_CHAPTER);
    QTest::newRow("global key pressed in the window")
        << none << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::AltModifier)
        << int(HotKey::NEXT_G);
    QTest::newRow("hand-edited lower case never matches")
        << StoredKeys{{HotKey::OPEN, QStringLiteral("o")}} << int(Qt::Key_O) << 0 << -1;
    QTest::newRow("invalid stored text never matches")
        << StoredKeys{{HotKey::OPEN, QStringLiteral("Ctrl+Bogus")}} << int(Qt::Key_O) << 0
        << -1;
    QTest::newRow("stored key with modifiers")
        << StoredKeys{{HotKey::FIND, QStringLiteral("Ctrl+Shift+F")}} << int(Qt::Key_F)
        << int(Qt::ControlModifier | Qt::ShiftModifier) << int(HotKey::FIND);
}

void HotKeyManagerTest::keyPressMatching()
{
    QFETCH(StoredKeys, stored);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, expected);

    store(stored);
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    QKeyEvent event(QEvent::KeyPress, key, Qt::KeyboardModifiers(modifiers));
    manager.onKeyPressed(&event);
    if (expected == -1) {
        QCOMPARE(spy.count(), 0);
    } else {
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy[0][0].toInt(), expected);
    }
}

void HotKeyManagerTest::resetWithSaveWritesEveryDefault()
{
    HotKeyManager manager;
    QVERIFY(manager.saveHotKey(HotKey::OPEN, QStringLiteral("Ctrl+O"), true));
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Meta+O"), true));
    manager.reset(true);

    QMap<QString, QString> expected;
    for (const HotKey::KeyCode code : HotKey::codes())
        expected.insert(QString::number(code), HotKey::defaultKey(code));
    QCOMPARE(expected.size(), 32);
    QCOMPARE(storedKeys(), expected);
    QCOMPARE(manager.getHotKey(HotKey::OPEN), QStringLiteral("O"));

    QVERIFY(!desktop->held.contains(FakeShortcutDesktop::pairOf(QStringLiteral("Meta+O"))));
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    desktop->press(QStringLiteral("Ctrl+Alt+O"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::OPEN_G));
}

void HotKeyManagerTest::destroyingReleasesEveryGlobalKey()
{
    auto manager = std::make_unique<HotKeyManager>();
    QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()));
    manager.reset();
    QVERIFY(desktop->held.isEmpty());
}

QTEST_MAIN(HotKeyManagerTest)
#include "tst_hotkeymanager.moc"
