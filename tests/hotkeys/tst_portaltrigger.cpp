/*
 * Checks how PortalTrigger::fromQt spells a stored PortableText key as a desktop shortcut trigger.
 * Modifiers become upper-case names in the fixed order CTRL, ALT, SHIFT, LOGO, whatever order the
 * stored key used. Keys become keysym names: letters in lower case, Qt's PgDown as Next. A key
 * with no keysym gives an empty string.
 */
#include "portal/portaltrigger.h"

#include <QKeySequence>
#include <QtTest>

// Stored keys as the desktop's shortcut service reads a preferred trigger.
class PortalTriggerTest : public QObject
{
    Q_OBJECT

private slots:
    void spellsTheStoredKey_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("trigger");
        QTest::newRow("arrow") << "Ctrl+Alt+Right" << "CTRL+ALT+Right";
        QTest::newRow("letter, unshifted") << "Ctrl+Alt+O" << "CTRL+ALT+o";
        QTest::newRow("bracket") << "Ctrl+Alt+[" << "CTRL+ALT+bracketleft";
        QTest::newRow("digit") << "Alt+1" << "ALT+1";
        QTest::newRow("every modifier, in order") << "Meta+Shift+Alt+Ctrl+F5" << "CTRL+ALT+SHIFT+LOGO+F5";
        QTest::newRow("page key") << "Shift+PgDown" << "SHIFT+Next";
        QTest::newRow("no modifier") << "Return" << "Return";
        QTest::newRow("key without a keysym") << "Ctrl+Alt+Launch0" << "";
    }

    void spellsTheStoredKey()
    {
        QFETCH(QString, stored);
        QFETCH(QString, trigger);
        // Only the first combination of the parsed sequence is used. It is an int with modifier
        // flags OR'd onto the key, split below just as the stored key would be.
        const int combination = QKeySequence::fromString(stored, QKeySequence::PortableText)[0];
        const auto mods = Qt::KeyboardModifiers(combination & int(Qt::KeyboardModifierMask));
        const auto key = Qt::Key(combination & ~int(Qt::KeyboardModifierMask));
        QCOMPARE(PortalTrigger::fromQt(key, mods), trigger);
    }
};

QTEST_GUILESS_MAIN(PortalTriggerTest)
#include "tst_portaltrigger.moc"
