/*
 * Checks QxtGlobalShortcut against a FakeShortcutDesktop that init installs fresh before each
 * test, so every test starts with empty attempts, held, releases and refused records. Each test
 * drives a shortcut object through setShortcut, enabling, disabling or destruction. It then checks
 * what the fake desktop was asked for and which object the static
 * QxtGlobalShortcutPrivate::shortcuts map points at. Presses arrive either through the fake's
 * press or by id through activateHotKeyId. Because cleanup requires that map to be empty, each
 * test must give up its registrations before returning, either by destroying the object or by
 * setting an empty sequence.
 */
#include "fakeshortcutdesktop.h"
#include "qxtglobalshortcut.h"
#include "qxtglobalshortcutprivate.h"
#include "warningcollector.h"

#include <QSignalSpy>
#include <QtTest>

#include <memory>

using Pair = FakeShortcutDesktop::Pair;

class GlobalShortcutTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void registersFirstCombinationWithoutKeypadBit_data();
    void registersFirstCombinationWithoutKeypadBit();
    void sameCombinationAgainGetsNewId();
    void refusedRegistrationUsesUpIdAndIsNotLogged();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void emptySequenceReleasesSilently();
    void disabledObjectStaysRegisteredAndEmitsNothing();
    void eachObjectGetsOnlyItsOwnPresses();
    void pressByIdFindsTheRegisteredObject();
    void destroyingReleasesTheCombination();
    void tagIsKept();

private:
    // Points into the fake that QxtGlobalShortcutPrivate owns after setDesktop; it is valid only
    // until the next init installs a new one.
    FakeShortcutDesktop *desktop = nullptr;
};

void GlobalShortcutTest::init()
{
    auto fake = std::make_unique<FakeShortcutDesktop>();
    // The raw pointer has to be taken before the move, because after it the unique_ptr is empty.
    desktop = fake.get();
    QxtGlobalShortcutPrivate::setDesktop(std::move(fake));
}

void GlobalShortcutTest::cleanup()
{
    // Runs after every test function and data row; the map is static and shared, so a leftover
    // entry would point a later test at a destroyed object.
    QVERIFY2(QxtGlobalShortcutPrivate::shortcuts.isEmpty(), "a test left a registration behind");
}

void GlobalShortcutTest::registersFirstCombinationWithoutKeypadBit_data()
{
    QTest::addColumn<QKeySequence>("sequence");
    QTest::addColumn<QString>("registered");

    QTest::newRow("plain") << QKeySequence(QStringLiteral("Ctrl+Alt+O")) << "Ctrl+Alt+O";
    // Only the first combination of a multi-combination sequence is registered, and the object
    // keeps just that one, as the count check below shows.
    QTest::newRow("first of two") << QKeySequence(QStringLiteral("Ctrl+A, Shift+B")) << "Ctrl+A";
    QTest::newRow("all four modifiers") << QKeySequence(QStringLiteral("Meta+Ctrl+Alt+Shift+F5"))
                                        << "Meta+Ctrl+Alt+Shift+F5";
    // KeypadModifier is or-ed in with Ctrl and Key_Left, yet the expected registration is plain
    // "Ctrl+Left".
    QTest::newRow("keypad bit left out of mods")
        << QKeySequence(Qt::ControlModifier | Qt::KeypadModifier | Qt::Key_Left) << "Ctrl+Left";
}

void GlobalShortcutTest::registersFirstCombinationWithoutKeypadBit()
{
    QFETCH(QKeySequence, sequence);
    QFETCH(QString, registered);

    QxtGlobalShortcut shortcut;
    QVERIFY(shortcut.setShortcut(sequence));
    QCOMPARE(desktop->attempts.size(), 1);
    const Pair pair = desktop->attempts.first().pair;
    const Pair expected = FakeShortcutDesktop::pairOf(registered);
    // The first half is compared only outside Qt::KeyboardModifierMask; the second half must match
    // exactly and must carry no KeypadModifier bit.
    QCOMPARE(pair.first & ~static_cast<quint32>(Qt::KeyboardModifierMask), expected.first);
    QCOMPARE(pair.second, expected.second);
    QCOMPARE(pair.second & static_cast<quint32>(Qt::KeypadModifier), 0u);
    QCOMPARE(shortcut.shortcut().count(), 1);
    // The map is keyed by the same pair the desktop was asked for and leads back to this object.
    QCOMPARE(QxtGlobalShortcutPrivate::shortcuts.value(pair), &shortcut);
}

void GlobalShortcutTest::sameCombinationAgainGetsNewId()
{
    QxtGlobalShortcut shortcut;
    const QKeySequence combination(QStringLiteral("Ctrl+Alt+Right"));
    QVERIFY(shortcut.setShortcut(combination));
    // Setting the same combination again releases it and registers it anew, giving one release,
    // two attempts with consecutive ids, and the pair held at the end.
    QVERIFY(shortcut.setShortcut(combination));

    const Pair pair = FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Right"));
    QCOMPARE(desktop->releases, QList<Pair>{pair});
    QCOMPARE(desktop->attempts.size(), 2);
    QCOMPARE(desktop->attempts[1].id, desktop->attempts[0].id + 1);
    QVERIFY(desktop->held.contains(pair));
    QCOMPARE(shortcut.shortcut(), combination);
}

void GlobalShortcutTest::refusedRegistrationUsesUpIdAndIsNotLogged()
{
    // Marking the pair refused before the object exists makes its first attempt fail.
    desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+X")));
    QxtGlobalShortcut shortcut;
    // The owner tells the user; nothing goes to the log, neither now nor
    // when the combination that was never registered is given up.
    WarningCollector warnings;
    QVERIFY(!shortcut.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+X"))));
    // The object keeps the combination it could not get.
    QCOMPARE(shortcut.shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+X")));
    // The refusal reason stays readable after setShortcut returned false.
    QCOMPARE(shortcut.refusal(), QxtGlobalShortcut::HeldElsewhere);

    QVERIFY(shortcut.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Y"))));
    QCOMPARE(shortcut.refusal(), QxtGlobalShortcut::NotRefused);
    QCOMPARE(desktop->attempts.size(), 2);
    QVERIFY(!desktop->attempts[0].granted);
    // The refused attempt still used up an id: the next attempt's id is one higher.
    QCOMPARE(desktop->attempts[1].id, desktop->attempts[0].id + 1);
    // A combination that was never granted is not released when the object moves on.
    QVERIFY(desktop->releases.isEmpty());
    // Clearing releases Ctrl+Alt+Y and empties the map, so cleanup passes.
    QVERIFY(shortcut.setShortcut(QKeySequence()));
    QVERIFY(warnings.messages.isEmpty());
}

void GlobalShortcutTest::refusalSaysWhy_data()
{
    QTest::addColumn<QString>("combination");
    QTest::addColumn<bool>("heldElsewhere");
    QTest::addColumn<bool>("onKeyboard");
    QTest::addColumn<bool>("offers");
    QTest::addColumn<int>("refusal");

    // The three flags drive the fake: a refused pair, Key_O missing from the keyboard, and whether
    // the session offers global keys at all.
    QTest::newRow("registered") << "Ctrl+Alt+O" << false << true << true
                                << int(QxtGlobalShortcut::NotRefused);
    QTest::newRow("held by another program") << "Ctrl+Alt+O" << true << true << true
                                             << int(QxtGlobalShortcut::HeldElsewhere);
    QTest::newRow("no such key") << "Ctrl+Alt+O" << false << false << true
                                 << int(QxtGlobalShortcut::NoSuchKey);
    QTest::newRow("no global keys in this session") << "Ctrl+Alt+O" << false << true << false
                                                    << int(QxtGlobalShortcut::NoGlobalKeys);
    // An empty combination returns true and NotRefused even with every failure switched on, since
    // nothing is asked of the desktop.
    QTest::newRow("nothing set") << "" << true << false << false
                                 << int(QxtGlobalShortcut::NotRefused);
}

void GlobalShortcutTest::refusalSaysWhy()
{
    QFETCH(QString, combination);
    QFETCH(bool, heldElsewhere);
    QFETCH(bool, onKeyboard);
    QFETCH(bool, offers);
    QFETCH(int, refusal);

    if (heldElsewhere)
        desktop->refused.insert(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+O")));
    if (!onKeyboard)
        desktop->keysNotOnKeyboard.insert(Qt::Key_O);
    desktop->offers = offers;
    QxtGlobalShortcut shortcut;
    QCOMPARE(shortcut.setShortcut(QKeySequence(combination)), refusal == QxtGlobalShortcut::NotRefused);
    QCOMPARE(int(shortcut.refusal()), refusal);
    // The map is empty exactly when the attempt was refused or nothing was set.
    QCOMPARE(QxtGlobalShortcutPrivate::shortcuts.isEmpty(), refusal != QxtGlobalShortcut::NotRefused
                                                               || combination.isEmpty());
    // Clearing both removes any registration and resets the reason to NotRefused.
    shortcut.setShortcut(QKeySequence());
    QCOMPARE(shortcut.refusal(), QxtGlobalShortcut::NotRefused);
}

void GlobalShortcutTest::emptySequenceReleasesSilently()
{
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Alt+O")));
    WarningCollector warnings;
    shortcut.setShortcut(QKeySequence());
    QVERIFY(shortcut.shortcut().isEmpty());
    QVERIFY(desktop->held.isEmpty());
    // Clearing makes no new attempt; the single attempt is the constructor's registration.
    QCOMPARE(desktop->attempts.size(), 1);
    QVERIFY(warnings.messages.isEmpty());
}

void GlobalShortcutTest::disabledObjectStaysRegisteredAndEmitsNothing()
{
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Alt+Down")));
    QSignalSpy spy(&shortcut, &QxtGlobalShortcut::activated);
    // Disabling leaves the pair held, as checked below; only the activated signal is held back.
    shortcut.setDisabled(true);
    QVERIFY(!shortcut.isEnabled());
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));
    QCOMPARE(spy.count(), 0);
    QVERIFY(desktop->held.contains(FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+Down"))));

    // Re-enabling through the "enabled" property, not setDisabled, exercises the property path.
    shortcut.setProperty("enabled", true);
    desktop->press(QStringLiteral("Ctrl+Alt+Down"));
    QCOMPARE(spy.count(), 1);
}

void GlobalShortcutTest::eachObjectGetsOnlyItsOwnPresses()
{
    QxtGlobalShortcut left(QKeySequence(QStringLiteral("Ctrl+Alt+Left")));
    QxtGlobalShortcut right(QKeySequence(QStringLiteral("Ctrl+Alt+Right")));
    QSignalSpy leftSpy(&left, &QxtGlobalShortcut::activated);
    QSignalSpy rightSpy(&right, &QxtGlobalShortcut::activated);

    desktop->press(QStringLiteral("Ctrl+Alt+Right"));
    QCOMPARE(leftSpy.count(), 0);
    QCOMPARE(rightSpy.count(), 1);
    // The activated signal's first argument is the emitting object, read back as a void pointer.
    QCOMPARE(rightSpy[0][0].value<void *>(), static_cast<void *>(&right));

    desktop->press(QStringLiteral("Ctrl+Alt+Left"));
    // Ctrl+Left lacks Alt, so it reaches neither object.
    desktop->press(QStringLiteral("Ctrl+Left"));
    QCOMPARE(leftSpy.count(), 1);
    QCOMPARE(leftSpy[0][0].value<void *>(), static_cast<void *>(&left));
    QCOMPARE(rightSpy.count(), 1);
}

void GlobalShortcutTest::pressByIdFindsTheRegisteredObject()
{
    QxtGlobalShortcut shortcut(QKeySequence(QStringLiteral("Ctrl+Alt+N")));
    QSignalSpy spy(&shortcut, &QxtGlobalShortcut::activated);
    const quint32 id = desktop->attempts.last().id;

    // An id that no object registered emits nothing.
    QxtGlobalShortcutPrivate::activateHotKeyId(id + 1000);
    QCOMPARE(spy.count(), 0);
    QxtGlobalShortcutPrivate::activateHotKeyId(id);
    QCOMPARE(spy.count(), 1);

    // After a move the old id is stale.
    shortcut.setShortcut(QKeySequence(QStringLiteral("Ctrl+Alt+M")));
    QxtGlobalShortcutPrivate::activateHotKeyId(id);
    QCOMPARE(spy.count(), 1);
    // The id of the latest attempt belongs to Ctrl+Alt+M and reaches the same object.
    QxtGlobalShortcutPrivate::activateHotKeyId(desktop->attempts.last().id);
    QCOMPARE(spy.count(), 2);
}

void GlobalShortcutTest::destroyingReleasesTheCombination()
{
    auto shortcut = std::make_unique<QxtGlobalShortcut>(QKeySequence(QStringLiteral("Ctrl+Alt+H")));
    QCOMPARE(desktop->held.size(), 1);
    // Destruction releases the held pair, shown both by held and by the release record.
    shortcut.reset();
    QVERIFY(desktop->held.isEmpty());
    QCOMPARE(desktop->releases, QList<Pair>{FakeShortcutDesktop::pairOf(QStringLiteral("Ctrl+Alt+H"))});
}

void GlobalShortcutTest::tagIsKept()
{
    QxtGlobalShortcut shortcut;
    shortcut.setTag(117);
    QCOMPARE(shortcut.getTag(), 117);
}

// Runs under a QCoreApplication, so no window system is needed.
QTEST_GUILESS_MAIN(GlobalShortcutTest)
#include "tst_globalshortcut.moc"
