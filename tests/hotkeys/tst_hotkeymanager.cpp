/*
 * Checks HotKeyManager, which maps action codes to in-window keys, matched in onKeyPressed, and to
 * global keys, registered through QxtGlobalShortcut on a fake desktop. It reads and writes those
 * keys in the "key" group of the config file beside the program. init deletes that file and
 * installs a fresh fake, so each manager starts from defaults; cleanup requires the shared
 * registration map to be empty, meaning every manager released its global keys when it was
 * destroyed. The tests cover defaults, loading stored keys and rejecting invalid or conflicting
 * ones, saveHotKey's conflict and write rules, refusal reports, deferred binding with BindLater,
 * and mapping codes to actions. The store and storedKeys helpers reach the group directly, so a
 * test can check exactly what was written.
 */
#include "config/configini.h"
#include "fakeshortcutdesktop.h"
#include "hotkeymanager.h"
#include "qxtglobalshortcutprivate.h"
#include "warningcollector.h"
#include "freshconfig.h"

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
    void refusalsAreReportedOncePerChange();
    void storedKeysLoad();
    void storedTextThatNamesNoKeyKeepsTheDefault_data();
    void storedTextThatNamesNoKeyKeepsTheDefault();
    void storedSwapLoadsNeither();
    void keysOfAnOlderFileWinOverTheDefaultsOfALaterAction_data();
    void keysOfAnOlderFileWinOverTheDefaultsOfALaterAction();
    void keyPressMatching_data();
    void keyPressMatching();
    void resetWithSaveWritesEveryDefault();
    void destroyingReleasesEveryGlobalKey();
    void globalKeysBoundLaterEndAsBoundAtOnce_data();
    void globalKeysBoundLaterEndAsBoundAtOnce();
    void changeBeforeBindingIsBoundAsItStands();
    void onlyTheGlobalCodeOfAnActionActsAsIt_data();
    void onlyTheGlobalCodeOfAnActionActsAsIt();

private:
    static QString iniPath();
    static QMap<QString, QString> storedKeys();
    static void store(const QMap<int, QString> &keys);

    FakeShortcutDesktop *desktop = nullptr;
};

QString HotKeyManagerTest::iniPath()
{
    return configIniBesideProgram();
}

// Returns every entry of the "key" group, name to text; the result is empty when the manager wrote
// nothing.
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

// Writes each code under its decimal number, the same form the manager writes: OPEN goes under "1"
// and OPEN_G under "101", as severalCodesMayBeUnbound shows.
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
    // Removing the file leaves nothing stored, so every manager built in the test starts from the
    // defaults.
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

    // A plain O in the window gives OPEN, and Ctrl+Alt+Down from the desktop gives HIDE_G, both
    // from defaults.
    QKeyEvent o(QEvent::KeyPress, Qt::Key_O, Qt::NoModifier, QStringLiteral("o"));
    manager.onKeyPressed(&o);
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));

    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::OPEN));
    QCOMPARE(spy[1][0].toInt(), int(HotKey::HIDE_G));
    QVERIFY(storedKeys().isEmpty());
    // Using defaults must not create the group, not even an empty one.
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
        // A global press emits the binding's code plus GLOBAL_OFFSET, while getHotKey on the bare
        // code returns the in-window key.
        QCOMPARE(spy[0][0].toInt(), binding.code + HotKey::GLOBAL_OFFSET);
        QCOMPARE(manager.getHotKey(binding.code), QString::fromLatin1(binding.windowKey));
    }
    // One pair is held for each binding, so no default global key collides with another.
    QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()));
}

void HotKeyManagerTest::saveHotKeyRules_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("key");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("keyAfter");

    // The first four rows reject a key already used by any other code, in-window or global; a
    // rejected key leaves the current key and the file as they were.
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
    // Unbinding with an empty text is always accepted and written as an empty value.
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
        // The held count falls by one only when a global code was unbound.
        QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()) - (keyAfter.isEmpty() ? 1 : 0));
    }
}

void HotKeyManagerTest::unchangedKeyWritesNothing()
{
    HotKeyManager manager;
    const int attempts = desktop->attempts.size();
    // Both keys equal the current ones, so the calls return true yet write nothing and ask nothing
    // of the desktop.
    QVERIFY(manager.saveHotKey(HotKey::NEXT, QStringLiteral("Right"), true));
    QVERIFY(manager.saveHotKey(HotKey::NEXT_G, QStringLiteral("Ctrl+Alt+Right"), true));
    QVERIFY(storedKeys().isEmpty());
    QCOMPARE(desktop->attempts.size(), attempts);
}

void HotKeyManagerTest::severalCodesMayBeUnbound()
{
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    // Several codes may be unbound at once: an empty key never conflicts with another empty key.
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
    // After OPEN is unbound, no code answers to its old key.
    QCOMPARE(manager.findKeyCodeByName(QStringLiteral("O")), -1);
}

void HotKeyManagerTest::refusedGlobalKeyIsKeptAndSaved()
{
    // The desktop is told to refuse Ctrl+Alt+Q before the manager exists.
    desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Q")));
    HotKeyManager manager;
    QSignalSpy refusals(&manager, &HotKeyManager::globalKeysRefused);
    WarningCollector warnings;
    // saveHotKey returns true even though the desktop refuses: the key is kept and written, and
    // the refusal goes out as a signal instead of a log line.
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+Q"), true));
    QVERIFY(warnings.messages.isEmpty());
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals[0][0].value<QList<int>>(), QList<int>{HotKey::OPEN_G});
    QCOMPARE(manager.refusal(HotKey::OPEN_G), QxtGlobalShortcut::HeldElsewhere);
    // refusalReason gives readable text for the HeldElsewhere case.
    QVERIFY(manager.refusalReason(HotKey::OPEN_G).contains(QStringLiteral("其他程序")));
    QCOMPARE(manager.getHotKey(HotKey::OPEN_G), QStringLiteral("Ctrl+Alt+Q"));
    QCOMPARE(storedKeys().value(QStringLiteral("101")), QStringLiteral("Ctrl+Alt+Q"));
    // Still counts as taken for every other code.
    QVERIFY(!manager.saveHotKey(HotKey::CLOSE_G, QStringLiteral("Ctrl+Alt+Q"), true));
    // bindGlobalKey reports whether the desktop granted the key; binding to a free key clears the
    // refusal and its reason.
    QVERIFY(!manager.bindGlobalKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+Q")));
    QVERIFY(manager.bindGlobalKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+O")));
    QCOMPARE(manager.refusal(HotKey::OPEN_G), QxtGlobalShortcut::NotRefused);
    QVERIFY(manager.refusalReason(HotKey::OPEN_G).isEmpty());
    QVERIFY(warnings.messages.isEmpty());
}

void HotKeyManagerTest::refusalsAreReportedOncePerChange()
{
    desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+O")));
    desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+C")));
    HotKeyManager manager;
    // Refusals are listed in code order; the spy is made after construction, so the constructor's
    // own report is not counted.
    QCOMPARE(manager.refusedGlobalKeys(), (QList<int>{HotKey::OPEN_G, HotKey::CLOSE_G}));
    QCOMPARE(manager.refusal(HotKey::OPEN), QxtGlobalShortcut::NotRefused);
    QSignalSpy refusals(&manager, &HotKeyManager::globalKeysRefused);

    // A reset is one change: one report with both keys.
    manager.reset(true);
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals.takeFirst()[0].value<QList<int>>(),
             (QList<int>{HotKey::OPEN_G, HotKey::CLOSE_G}));

    // Changes that leave no new refusal say nothing.
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+X"), true));
    QVERIFY(manager.saveHotKey(HotKey::FIND, QStringLiteral("Ctrl+F"), true));
    QVERIFY(manager.bindGlobalKey(HotKey::BACK_G, QStringLiteral("Ctrl+Alt+Left")));
    // CLOSE_G was already refused, so refusing it again adds nothing new and sends no report.
    QVERIFY(!manager.bindGlobalKey(HotKey::CLOSE_G, QStringLiteral("Ctrl+Alt+C")));
    QCOMPARE(refusals.count(), 0);
    // Moving OPEN_G to a free key cleared its refusal; only CLOSE_G remains.
    QCOMPARE(manager.refusedGlobalKeys(), QList<int>{HotKey::CLOSE_G});

    // Moving back onto the refused key makes a new refusal, reported as a list naming only OPEN_G.
    QVERIFY(manager.saveHotKey(HotKey::OPEN_G, QStringLiteral("Ctrl+Alt+O"), true));
    QCOMPARE(refusals.count(), 1);
    QCOMPARE(refusals.takeFirst()[0].value<QList<int>>(), QList<int>{HotKey::OPEN_G});
}

void HotKeyManagerTest::storedKeysLoad()
{
    store({{HotKey::NEXT, QStringLiteral("Space")}, {HotKey::NEXT_G, QStringLiteral("Ctrl+Shift+N")}});
    HotKeyManager manager;
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);

    QCOMPARE(manager.getHotKey(HotKey::NEXT), QStringLiteral("Space"));
    QCOMPARE(manager.getHotKey(HotKey::NEXT_G), QStringLiteral("Ctrl+Shift+N"));
    // A stored global key replaces the default, which is then never registered.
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
    // Each stored key is the other code's default, so each conflicts; neither is loaded and both
    // keep their defaults.
    store({{HotKey::OPEN, QStringLiteral("C")}, {HotKey::CLOSE, QStringLiteral("O")}});
    HotKeyManager manager;
    QCOMPARE(manager.getHotKey(HotKey::OPEN), QStringLiteral("O"));
    QCOMPARE(manager.getHotKey(HotKey::CLOSE), QStringLiteral("C"));
    // Loading leaves the file as it was, even for keys it rejected.
    QCOMPARE(storedKeys(), (QMap<QString, QString>{{"1", "C"}, {"2", "O"}}));
}

void HotKeyManagerTest::keysOfAnOlderFileWinOverTheDefaultsOfALaterAction_data()
{
    QTest::addColumn<StoredKeys>("stored");
    QTest::addColumn<StoredKeys>("loaded");

    // With nothing stored, AUTO_TURN holds A and AUTO_TURN_G holds Ctrl+Alt+A (row "keys left
    // free"). A stored key of another code that takes one of them leaves the AUTO_TURN code
    // unbound, rather than rejecting the stored key.
    QTest::newRow("in-window key taken")
        << StoredKeys{{HotKey::FIND, "A"}}
        << StoredKeys{{HotKey::FIND, "A"}, {HotKey::AUTO_TURN, ""}, {HotKey::AUTO_TURN_G, "Ctrl+Alt+A"}};
    QTest::newRow("global key taken")
        << StoredKeys{{HotKey::OPEN_G, "Ctrl+Alt+A"}}
        << StoredKeys{{HotKey::OPEN_G, "Ctrl+Alt+A"}, {HotKey::AUTO_TURN, "A"}, {HotKey::AUTO_TURN_G, ""}};
    QTest::newRow("both taken by one action")
        << StoredKeys{{HotKey::NEXT, "A"}, {HotKey::NEXT_G, "Ctrl+Alt+A"}}
        << StoredKeys{{HotKey::NEXT, "A"}, {HotKey::NEXT_G, "Ctrl+Alt+A"}, {HotKey::AUTO_TURN, ""},
                      {HotKey::AUTO_TURN_G, ""}};
    // Written since: the action's key was moved first, then its old one given away.
    QTest::newRow("key moved, then given away")
        << StoredKeys{{HotKey::FIND, "A"}, {HotKey::AUTO_TURN, "Z"}}
        << StoredKeys{{HotKey::FIND, "A"}, {HotKey::AUTO_TURN, "Z"}, {HotKey::AUTO_TURN_G, "Ctrl+Alt+A"}};
    QTest::newRow("keys left free")
        << StoredKeys{{HotKey::FIND, "Ctrl+F"}}
        << StoredKeys{{HotKey::FIND, "Ctrl+F"}, {HotKey::AUTO_TURN, "A"}, {HotKey::AUTO_TURN_G, "Ctrl+Alt+A"}};
    // The actions the files always knew keep the rule that the first holder wins.
    QTest::newRow("default of an older action")
        << StoredKeys{{HotKey::FIND, "O"}} << StoredKeys{{HotKey::FIND, "F"}, {HotKey::OPEN, "O"}};
}

void HotKeyManagerTest::keysOfAnOlderFileWinOverTheDefaultsOfALaterAction()
{
    QFETCH(StoredKeys, stored);
    QFETCH(StoredKeys, loaded);

    store(stored);
    const QMap<QString, QString> file = storedKeys();
    HotKeyManager manager;
    for (auto it = loaded.cbegin(); it != loaded.cend(); ++it)
        QCOMPARE(manager.getHotKey(HotKey::KeyCode(it.key())), it.value());
    // Nothing is written back: the file stays as the older program left it.
    QCOMPARE(storedKeys(), file);

    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    QKeyEvent a(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    manager.onKeyPressed(&a);
    desktop->press(QStringLiteral("Ctrl+Alt+A"));
    // In every row both A and Ctrl+Alt+A end up held by some code, and each press goes to
    // whichever code findKeyCodeByName names.
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy[0][0].toInt(), manager.findKeyCodeByName(QStringLiteral("A")));
    QCOMPARE(spy[1][0].toInt(), manager.findKeyCodeByName(QStringLiteral("Ctrl+Alt+A")));
}

void HotKeyManagerTest::storedTextThatNamesNoKeyKeepsTheDefault_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("loaded");

    // Each row stores one text; text that does not parse as a single key, with or without
    // modifiers, is ignored and the default stays.
    QTest::newRow("unknown key name") << int(HotKey::HELP_G) << "Ctrl+Alt+Bogus" << "Ctrl+Alt+H";
    QTest::newRow("modifiers without a key") << int(HotKey::HELP_G) << "Ctrl+Alt+" << "Ctrl+Alt+H";
    QTest::newRow("modifiers only") << int(HotKey::HELP_G) << "Ctrl+Alt" << "Ctrl+Alt+H";
    QTest::newRow("two combinations") << int(HotKey::HELP_G) << "Ctrl+A, B" << "Ctrl+Alt+H";
    QTest::newRow("in-window nonsense") << int(HotKey::OPEN) << "foo" << "O";
    QTest::newRow("in-window modifier") << int(HotKey::OPEN) << "Shift" << "O";
    // The user's own choices still load.
    QTest::newRow("unbound") << int(HotKey::HELP_G) << "" << "";
    QTest::newRow("real key") << int(HotKey::HELP_G) << "Ctrl+Alt+Q" << "Ctrl+Alt+Q";
    // "Ctrl++" is Ctrl with the plus key, a valid single key, so it loads.
    QTest::newRow("plus key") << int(HotKey::OPEN) << "Ctrl++" << "Ctrl++";
}

void HotKeyManagerTest::storedTextThatNamesNoKeyKeepsTheDefault()
{
    QFETCH(int, code);
    QFETCH(QString, stored);
    QFETCH(QString, loaded);

    store({{code, stored}});
    WarningCollector warnings;
    HotKeyManager manager;
    QCOMPARE(manager.getHotKey(HotKey::KeyCode(code)), loaded);
    // An ignored stored text is not reported as a refusal, and no warning is logged.
    QCOMPARE(manager.refusal(HotKey::KeyCode(code)), QxtGlobalShortcut::NotRefused);
    QVERIFY(warnings.messages.isEmpty());
    // The loaded global key, whether default or stored, is really held on the desktop.
    if (HotKey::isGlobal(code) && !loaded.isEmpty())
        QVERIFY(desktop->held.contains(FakeShortcutDesktop::pairOf(loaded)));
    // Loading never writes: the file keeps what the user put there.
    QCOMPARE(storedKeys(), (QMap<QString, QString>{{QString::number(code), stored}}));
}

void HotKeyManagerTest::keyPressMatching_data()
{
    QTest::addColumn<StoredKeys>("stored");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("expected"); // -1: nothing emitted

    const StoredKeys none;
    QTest::newRow("letter") << none << int(Qt::Key_O) << 0 << int(HotKey::OPEN);
    // Modifiers must match exactly: Shift+O does not reach OPEN's plain O.
    QTest::newRow("shift must match too") << none << int(Qt::Key_O) << int(Qt::ShiftModifier) << -1;
    // The keypad bit is ignored, so keypad arrows act as the plain arrows BACK and SHOW are bound
    // to.
    QTest::newRow("keypad left") << none << int(Qt::Key_Left) << int(Qt::KeypadModifier)
                                 << int(HotKey::BACK);
    QTest::newRow("keypad up") << none << int(Qt::Key_Up) << int(Qt::KeypadModifier)
                               << int(HotKey::SHOW);
    QTest::newRow("bracket") << none << int(Qt::Key_BracketLeft) << 0 << int(HotKey::BACK_CHAPTER);
    // A global key pressed while the window has focus is matched by onKeyPressed and emits the
    // global code.
    QTest::newRow("global key pressed in the window")
        << none << int(Qt::Key_Right) << int(Qt::ControlModifier | Qt::AltModifier)
        << int(HotKey::NEXT_G);
    // Stored text is compared as written, so a hand-edited "o" loads but never equals the name of
    // a press.
    QTest::newRow("hand-edited lower case never matches")
        << StoredKeys{{HotKey::OPEN, QStringLiteral("o")}} << int(Qt::Key_O) << 0 << -1;
    QTest::newRow("invalid stored text leaves the default working")
        << StoredKeys{{HotKey::OPEN, QStringLiteral("Ctrl+Bogus")}} << int(Qt::Key_O) << 0
        << int(HotKey::OPEN);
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
    // The event carries no text, so matching goes by key and modifiers alone.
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
    // reset(true) restores every default and writes each one, global codes included.
    manager.reset(true);

    QMap<QString, QString> expected;
    for (const HotKey::KeyCode code : HotKey::codes())
        expected.insert(QString::number(code), HotKey::defaultKey(code));
    // Every code returned by codes() is written, 34 in all.
    QCOMPARE(expected.size(), 34);
    QCOMPARE(storedKeys(), expected);
    QCOMPARE(manager.getHotKey(HotKey::OPEN), QStringLiteral("O"));

    // The replaced global key Meta+O is released, and the default Ctrl+Alt+O answers again.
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
    // This is unique_ptr::reset, which destroys the manager; destruction releases every global
    // key.
    manager.reset();
    QVERIFY(desktop->held.isEmpty());
}

void HotKeyManagerTest::globalKeysBoundLaterEndAsBoundAtOnce_data()
{
    QTest::addColumn<StoredKeys>("stored");
    QTest::addColumn<QStringList>("heldElsewhere");

    QTest::newRow("defaults") << StoredKeys{} << QStringList{};
    QTest::newRow("stored keys, one of them unbound")
        << StoredKeys{{HotKey::NEXT_G, QStringLiteral("Ctrl+Shift+N")}, {HotKey::HELP_G, QString()}}
        << QStringList{};
    QTest::newRow("keys held by another program")
        << StoredKeys{} << QStringList{QStringLiteral("Ctrl+Alt+O"), QStringLiteral("Ctrl+Alt+C")};
}

void HotKeyManagerTest::globalKeysBoundLaterEndAsBoundAtOnce()
{
    QFETCH(StoredKeys, stored);
    QFETCH(QStringList, heldElsewhere);
    store(stored);
    for (const QString &combination : qAsConst(heldElsewhere))
        desktop->refused.insert(FakeShortcutDesktop::pairOf(combination));

    // The at-once manager lives only in this block, so its keys are released before the second
    // manager binds the same ones.
    QSet<Pair> heldAtOnce;
    QList<int> refusedAtOnce;
    QMap<int, QString> keysAtOnce;
    {
        HotKeyManager atOnce;
        heldAtOnce = desktop->held;
        refusedAtOnce = atOnce.refusedGlobalKeys();
        for (const HotKey::KeyCode code : HotKey::codes())
            keysAtOnce.insert(code, atOnce.getHotKey(code));
    }
    QVERIFY(!heldAtOnce.isEmpty());
    // Attempts are cleared so the emptiness check below counts only the BindLater manager.
    desktop->attempts.clear();

    HotKeyManager later(HotKeyManager::GlobalKeys::BindLater);
    QSignalSpy refusals(&later, &HotKeyManager::globalKeysRefused);
    QSignalSpy presses(&later, &HotKeyManager::hotKeyPressed);
    // The keys are known, but nothing has been asked of the desktop.
    QVERIFY(desktop->attempts.isEmpty());
    QVERIFY(desktop->held.isEmpty());
    QVERIFY(later.refusedGlobalKeys().isEmpty());
    for (const HotKey::KeyCode code : HotKey::codes())
        QCOMPARE(later.getHotKey(code), keysAtOnce.value(code));
    // Before binding, a global press reaches nothing.
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));
    QCOMPARE(presses.count(), 0);

    later.bindGlobalKeys();
    // After bindGlobalKeys, the held set, refusals and presses match the manager that bound at
    // once.
    QCOMPARE(desktop->held, heldAtOnce);
    QCOMPARE(later.refusedGlobalKeys(), refusedAtOnce);
    // One report for the whole binding, as a change gives.
    QCOMPARE(refusals.count(), refusedAtOnce.isEmpty() ? 0 : 1);
    if (!refusedAtOnce.isEmpty())
        QCOMPARE(refusals[0][0].value<QList<int>>(), refusedAtOnce);
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));
    QCOMPARE(presses.count(), 1);
    QCOMPARE(presses[0][0].toInt(), int(HotKey::HIDE_G));

    const int attempts = desktop->attempts.size();
    // A second bindGlobalKeys asks nothing more of the desktop.
    later.bindGlobalKeys();
    QCOMPARE(desktop->attempts.size(), attempts);
}

void HotKeyManagerTest::changeBeforeBindingIsBoundAsItStands()
{
    HotKeyManager manager(HotKeyManager::GlobalKeys::BindLater);
    // Taken keys are refused before the binding as after it.
    QVERIFY(!manager.saveHotKey(HotKey::NEXT_G, QStringLiteral("Ctrl+Alt+Left"), true));
    QVERIFY(manager.saveHotKey(HotKey::NEXT_G, QStringLiteral("Meta+N"), true));
    // The accepted change is written at once but sent to the desktop only by bindGlobalKeys.
    QVERIFY(desktop->attempts.isEmpty());
    QCOMPARE(storedKeys(), (QMap<QString, QString>{{QString::number(HotKey::NEXT_G), QStringLiteral("Meta+N")}}));

    manager.bindGlobalKeys();
    QVERIFY(desktop->held.contains(FakeShortcutDesktop::pairOf(QStringLiteral("Meta+N"))));
    QVERIFY(!desktop->held.contains(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Right"))));
    // The new key replaces the default rather than adding to it, so one pair is still held per
    // binding.
    QCOMPARE(desktop->held.size(), int(HotKey::bindings.size()));
    QSignalSpy spy(&manager, &HotKeyManager::hotKeyPressed);
    desktop->press(QStringLiteral("Meta+N"));
    QCOMPARE(spy.count(), 1);
    QCOMPARE(spy[0][0].toInt(), int(HotKey::NEXT_G));
}

void HotKeyManagerTest::onlyTheGlobalCodeOfAnActionActsAsIt_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("action");
    QTest::newRow("in-window code") << int(HotKey::NEXT) << int(HotKey::NEXT);
    // A global code maps to its action by subtracting GLOBAL_OFFSET, e.g. NEXT plus GLOBAL_OFFSET
    // gives NEXT.
    QTest::newRow("global code") << int(HotKey::NEXT) + HotKey::GLOBAL_OFFSET << int(HotKey::NEXT);
    QTest::newRow("last global code") << int(HotKey::AUTO_TURN_G) << int(HotKey::AUTO_TURN);
    QTest::newRow("exit") << int(HotKey::EXIT) << int(HotKey::EXIT);
    // Exit takes no key, so it has no global code that could quit the reader.
    QTest::newRow("exit plus offset") << int(HotKey::EXIT) + HotKey::GLOBAL_OFFSET
                                      << int(HotKey::EXIT) + HotKey::GLOBAL_OFFSET;
    // Codes that are not the global code of any action come back unchanged, as do GLOBAL_OFFSET
    // itself and the code past AUTO_TURN_G.
    QTest::newRow("offset itself") << HotKey::GLOBAL_OFFSET << HotKey::GLOBAL_OFFSET;
    QTest::newRow("past the last code") << int(HotKey::AUTO_TURN_G) + 1 << int(HotKey::AUTO_TURN_G) + 1;
}

void HotKeyManagerTest::onlyTheGlobalCodeOfAnActionActsAsIt()
{
    QFETCH(int, code);
    QFETCH(int, action);
    QCOMPARE(HotKey::actionOf(code), action);
}

QTEST_MAIN(HotKeyManagerTest)
#include "tst_hotkeymanager.moc"
