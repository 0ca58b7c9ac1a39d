/*
 * Qt Test cases drive three hotkey widgets through simulated keys and mouse clicks and check what
 * each one shows, stores and emits. KeyLineLabel displays a key code with its text, reports left
 * clicks and marks a refused key in red. OneKeySequenceEdit must hold one combination at most and
 * end editing on every press. CollectHotKeyDialog is checked for its form properties and for the
 * key it returns after clean, save or cancel. Each `_data` function feeds rows to the test of the
 * same name through QFETCH, and the anonymous-namespace helpers are shared by all of them.
 */
#include "collecthotkeydialog.h"
#include "keylinelabel.h"
#include "onekeysequenceedit.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

namespace {

// Counts the key presses that reach a widget, whether sent or propagated.
class KeyPressCounter : public QObject
{
public:
    // Goes up on every KeyPress the filter sees and is never reset, so each test builds its own
    // counter.
    int presses = 0;

protected:
    // Returns the base result, which does not stop the event, so the filter only watches and the
    // event still reaches its target.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress)
            ++presses;
        return QObject::eventFilter(watched, event);
    }
};

// A combination is a key OR'd with modifier flags, for example ControlModifier | Key_T; the mask
// splits it into the two arguments QTest::keyClick wants.
void press(QWidget *widget, int combination)
{
    const int mods = combination & Qt::KeyboardModifierMask;
    QTest::keyClick(widget, Qt::Key(combination & ~mods), Qt::KeyboardModifiers(mods));
}

// qFatal ends the whole test run, not just the current test, so callers may use the returned
// pointer without a null check.
template <typename T>
T *child(QWidget *parent, const char *name)
{
    T *const found = parent->findChild<T *>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

} // namespace

class KeyWidgetsTest : public QObject
{
    Q_OBJECT

private slots:
    void keyLineLabelIgnoresTyping();
    void keyLineLabelReportsOnlyLeftClicks_data();
    void keyLineLabelReportsOnlyLeftClicks();
    void keyLineLabelSetKey();
    void keyLineLabelMarksARefusedKey();

    void captureKeepsOnlyTheLastCombination_data();
    void captureKeepsOnlyTheLastCombination();
    void captureSetKey();
    void modifierAloneKeepsTheCapturedKey_data();
    void modifierAloneKeepsTheCapturedKey();

    void dialogForm_data();
    void dialogForm();
    void dialogShowsTheInitialKey();
    void dialogCleanThenSaveAcceptsEmptyKey();
    void dialogSavesTheCapturedKey();
    void dialogCancelKeepsTheKey();
};

// The counter sits on the parent, and a key event the label ignores is passed on to its parent, so
// a count of 0 shows that the label took all three presses while its text stayed the same.
void KeyWidgetsTest::keyLineLabelIgnoresTyping()
{
    QWidget parent;
    KeyPressCounter counter;
    parent.installEventFilter(&counter);
    auto *label = new KeyLineLabel(&parent);
    // The two-argument setKey stores a key code together with the text to show.
    label->setKey(101, QStringLiteral("Ctrl+Alt+O"));

    press(label, Qt::Key_A);
    press(label, Qt::ControlModifier | Qt::Key_T);
    press(label, Qt::Key_Backspace);
    QCOMPARE(label->text(), QStringLiteral("Ctrl+Alt+O"));
    QCOMPARE(counter.presses, 0);
}

void KeyWidgetsTest::keyLineLabelReportsOnlyLeftClicks_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("clicks");

    // Only the left button should emit clicked; the right and middle rows expect no signal.
    QTest::newRow("left") << int(Qt::LeftButton) << 1;
    QTest::newRow("right") << int(Qt::RightButton) << 0;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 0;
}

void KeyWidgetsTest::keyLineLabelReportsOnlyLeftClicks()
{
    QFETCH(int, button);
    QFETCH(int, clicks);

    KeyLineLabel label(nullptr);
    label.setKey(8, QStringLiteral("Right"));
    QSignalSpy spy(&label, &KeyLineLabel::clicked);
    // The click goes to the inner QLineEdit, because that is the area the user actually clicks.
    QLineEdit *const textArea = label.findChild<QLineEdit *>();
    QVERIFY(textArea);
    QTest::mouseClick(textArea, Qt::MouseButton(button));
    QCOMPARE(spy.count(), clicks);
    // The signal's first argument must carry the label's own address, so a receiver can tell which
    // label was clicked.
    if (clicks)
        QCOMPARE(spy[0][0].value<void *>(), static_cast<void *>(&label));
}

// The one-argument setKey replaces only the text and leaves the code at 117. An empty text is
// accepted, and (3, "") still stores code 3.
void KeyWidgetsTest::keyLineLabelSetKey()
{
    KeyLineLabel label(nullptr);
    label.setKey(117, QStringLiteral("Ctrl+Alt+]"));
    QCOMPARE(label.getKeyCode(), 117);
    QCOMPARE(label.text(), QStringLiteral("Ctrl+Alt+]"));

    label.setKey(QStringLiteral("Meta+F5"));
    QCOMPARE(label.text(), QStringLiteral("Meta+F5"));
    QCOMPARE(label.getKeyCode(), 117);

    label.setKey(QString());
    QVERIFY(label.text().isEmpty());
    label.setKey(3, QString());
    QVERIFY(label.text().isEmpty());
    QCOMPARE(label.getKeyCode(), 3);
}

void KeyWidgetsTest::keyLineLabelMarksARefusedKey()
{
    KeyLineLabel label(nullptr);
    label.setKey(114, QStringLiteral("Ctrl+Alt+Q"));
    // The normal text colour is read before any refusal is set, so the final restore check
    // compares against the widget's own default.
    const QColor normal = label.findChild<QLineEdit *>()->palette().color(QPalette::Text);

    // A refusal stores the message, adds it to the tooltip and colours the text, but the key text
    // itself stays.
    label.setRefusal(QStringLiteral("已被其他程序占用"));
    QCOMPARE(label.refusal(), QStringLiteral("已被其他程序占用"));
    QVERIFY(label.toolTip().contains(QStringLiteral("已被其他程序占用")));
    // The text area the user sees turns red; the key stays shown.
    const QColor marked = label.findChild<QLineEdit *>()->palette().color(QPalette::Text);
    QVERIFY(marked != normal);
    // The thresholds accept any strong red, so the check does not depend on one exact colour
    // value.
    QVERIFY(marked.red() > 150 && marked.green() < 80 && marked.blue() < 80);
    QCOMPARE(label.text(), QStringLiteral("Ctrl+Alt+Q"));

    // An empty refusal clears the message and the tooltip, and the colour must return to exactly
    // the colour read before.
    label.setRefusal(QString());
    QVERIFY(label.refusal().isEmpty());
    QVERIFY(label.toolTip().isEmpty());
    QCOMPARE(label.findChild<QLineEdit *>()->palette().color(QPalette::Text), normal);
}

// Each row lists the presses and the PortableText expected afterwards. Backspace empties the field
// and is never captured itself. A comma on its own, or a comma after a key, leaves the field
// empty.
void KeyWidgetsTest::captureKeepsOnlyTheLastCombination_data()
{
    QTest::addColumn<QList<int>>("presses");
    QTest::addColumn<QString>("shown");

    const int ctrlAlt = Qt::ControlModifier | Qt::AltModifier;
    QTest::newRow("last of two") << QList<int>{ctrlAlt | Qt::Key_T, ctrlAlt | Qt::Key_B}
                                 << "Ctrl+Alt+B";
    QTest::newRow("three plain keys") << QList<int>{Qt::Key_F5, Qt::Key_A, Qt::Key_Left} << "Left";
    QTest::newRow("backspace empties") << QList<int>{ctrlAlt | Qt::Key_T, Qt::Key_Backspace} << "";
    QTest::newRow("backspace is not captured") << QList<int>{Qt::Key_Backspace} << "";
    QTest::newRow("after backspace") << QList<int>{Qt::Key_Backspace, Qt::Key_F5} << "F5";
    QTest::newRow("comma alone") << QList<int>{int(Qt::Key_Comma)} << "";
    QTest::newRow("comma after a key") << QList<int>{ctrlAlt | Qt::Key_T, Qt::Key_Comma} << "";
}

void KeyWidgetsTest::captureKeepsOnlyTheLastCombination()
{
    QFETCH(QList<int>, presses);
    QFETCH(QString, shown);

    OneKeySequenceEdit edit(nullptr);
    KeyPressCounter counter;
    edit.installEventFilter(&counter);
    // editingFinished is counted so the test can check that it fires on every press.
    QSignalSpy finished(&edit, &QKeySequenceEdit::editingFinished);
    for (const int combination : presses)
        press(&edit, combination);
    QCOMPARE(edit.keySequence().toString(QKeySequence::PortableText), shown);
    // The sequence holds zero or one combination, never more.
    QCOMPARE(edit.keySequence().count(), shown.isEmpty() ? 0 : 1);
    // Every press, modifier keys included, ends the editing at once,
    // without the editor's delay.
    QVERIFY(counter.presses >= presses.size());
    QCOMPARE(finished.count(), counter.presses);
}

// setKey parses PortableText into the sequence, and an empty string clears it.
void KeyWidgetsTest::captureSetKey()
{
    OneKeySequenceEdit edit(nullptr);
    edit.setKey(QStringLiteral("Ctrl+Alt+O"));
    QCOMPARE(edit.keySequence(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    edit.setKey(QString());
    QVERIFY(edit.keySequence().isEmpty());
}

void KeyWidgetsTest::modifierAloneKeepsTheCapturedKey_data()
{
    QTest::addColumn<int>("key");

    QTest::newRow("control") << int(Qt::Key_Control);
    QTest::newRow("alt") << int(Qt::Key_Alt);
    QTest::newRow("shift") << int(Qt::Key_Shift);
    QTest::newRow("meta") << int(Qt::Key_Meta);
    // Key_unknown is treated like a modifier: a press that carries no usable key.
    QTest::newRow("unknown") << int(Qt::Key_unknown);
}

void KeyWidgetsTest::modifierAloneKeepsTheCapturedKey()
{
    QFETCH(int, key);

    // The modifiers of a combination whose key never arrives (another
    // program keeps it) must not leave an empty field to be saved.
    OneKeySequenceEdit edit(nullptr);
    edit.setKey(QStringLiteral("Ctrl+Alt+H"));
    // sendEvent delivers exactly this key with Ctrl+Alt held and no main key after it, like a
    // combination whose last key never arrives.
    QKeyEvent down(QEvent::KeyPress, key, Qt::ControlModifier | Qt::AltModifier);
    QApplication::sendEvent(&edit, &down);
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier);
    QApplication::sendEvent(&edit, &up);
    QCOMPARE(edit.keySequence().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+H"));

    // The next whole combination still replaces it.
    press(&edit, Qt::ControlModifier | Qt::AltModifier | Qt::Key_Q);
    QCOMPARE(edit.keySequence().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+Q"));
}

// Each row names an object, either the dialog's own objectName or a child's, and a property with
// its exact expected value. The text rows compare the shown strings exactly.
void KeyWidgetsTest::dialogForm_data()
{
    QTest::addColumn<QString>("object");
    QTest::addColumn<QByteArray>("property");
    QTest::addColumn<QVariant>("value");

    QTest::newRow("title") << "CollectHotKeyDialog" << QByteArray("windowTitle")
                           << QVariant(QStringLiteral("按键采集"));
    QTest::newRow("size") << "CollectHotKeyDialog" << QByteArray("size") << QVariant(QSize(335, 129));
    QTest::newRow("prompt") << "label" << QByteArray("text")
                            << QVariant(QStringLiteral("请直接按下需要设置的快捷键..."));
    QTest::newRow("clean tip") << "btn_clean" << QByteArray("toolTip") << QVariant(QStringLiteral("清除"));
    QTest::newRow("clean text") << "btn_clean" << QByteArray("text") << QVariant(QString());
    QTest::newRow("cancel") << "btn_cancel" << QByteArray("text") << QVariant(QStringLiteral("取消"));
    QTest::newRow("save") << "btn_save" << QByteArray("text") << QVariant(QStringLiteral("保存"));
    QTest::newRow("cancel width") << "btn_cancel" << QByteArray("maximumWidth") << QVariant(80);
    QTest::newRow("save width") << "btn_save" << QByteArray("maximumWidth") << QVariant(80);
    QTest::newRow("cancel not default") << "btn_cancel" << QByteArray("autoDefault") << QVariant(false);
    QTest::newRow("save not default") << "btn_save" << QByteArray("autoDefault") << QVariant(false);
}

void KeyWidgetsTest::dialogForm()
{
    QFETCH(QString, object);
    QFETCH(QByteArray, property);
    QFETCH(QVariant, value);

    CollectHotKeyDialog dialog(nullptr);
    // The dialog's name selects the dialog itself; any other name is looked up among its children
    // by object name.
    QObject *const target = object == dialog.objectName() ? &dialog : dialog.findChild<QObject *>(object);
    QVERIFY2(target, qPrintable(object));
    // Two QVariants compare equal only if their types also match, so maximumWidth must be an int
    // 80 and autoDefault a bool.
    QCOMPARE(target->property(property.constData()), value);
    // Each row also checks that the clean button has an icon and that a dialog built without a key
    // returns an empty key.
    QVERIFY(!child<QToolButton>(&dialog, "btn_clean")->icon().isNull());
    QVERIFY(dialog.getKey().isEmpty());
}

void KeyWidgetsTest::dialogShowsTheInitialKey()
{
    // The initial key fills both the edit and getKey before any interaction.
    CollectHotKeyDialog dialog(QStringLiteral("Ctrl+Alt+O"), nullptr);
    QCOMPARE(child<OneKeySequenceEdit>(&dialog, "keySequenceEdit")->keySequence(),
             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
    QCOMPARE(dialog.getKey(), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_O));
}

void KeyWidgetsTest::dialogCleanThenSaveAcceptsEmptyKey()
{
    CollectHotKeyDialog dialog(QStringLiteral("Ctrl+Alt+O"), nullptr);
    // The dialog is shown so that clicks reach its buttons and isVisible reports real state.
    dialog.show();
    QTest::mouseClick(child<QToolButton>(&dialog, "btn_clean"), Qt::LeftButton);
    // Clean empties the edit but keeps the dialog open; Save then accepts, even with an empty key.
    QVERIFY(dialog.isVisible());
    QVERIFY(child<OneKeySequenceEdit>(&dialog, "keySequenceEdit")->keySequence().isEmpty());
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QVERIFY(dialog.getKey().isEmpty());
}

void KeyWidgetsTest::dialogSavesTheCapturedKey()
{
    CollectHotKeyDialog dialog(QStringLiteral("Ctrl+Alt+O"), nullptr);
    dialog.show();
    auto *const edit = child<OneKeySequenceEdit>(&dialog, "keySequenceEdit");
    // Two combinations are captured; only the last one, Ctrl+Alt+B, is saved.
    press(edit, Qt::ControlModifier | Qt::AltModifier | Qt::Key_T);
    press(edit, Qt::ControlModifier | Qt::AltModifier | Qt::Key_B);
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_save"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(dialog.getKey().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+B"));
}

void KeyWidgetsTest::dialogCancelKeepsTheKey()
{
    CollectHotKeyDialog dialog(QStringLiteral("Ctrl+Alt+O"), nullptr);
    dialog.show();
    // F7 is captured into the edit, but Cancel must reject and hide the dialog, and getKey must
    // still return the initial key.
    press(child<OneKeySequenceEdit>(&dialog, "keySequenceEdit"), Qt::Key_F7);
    QTest::mouseClick(child<QPushButton>(&dialog, "btn_cancel"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.getKey().toString(QKeySequence::PortableText), QStringLiteral("Ctrl+Alt+O"));
}

// QTEST_MAIN creates the application object the widgets need. The moc include is required because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(KeyWidgetsTest)
#include "tst_keywidgets.moc"
