/*
 * Answers every HotKey question by walking the bindings table, trying a code both as an action's
 * in-window code and as its global code (in-window code plus GLOBAL_OFFSET).
 */
#include "hotkey.h"
#include "keycombination.h"

#include <QCoreApplication>
#include <QKeySequence>

#include <algorithm>

QList<HotKey::KeyCode> HotKey::codes()
{
    QList<KeyCode> result;
    for (const Binding &binding : bindings)
        result.append(binding.code);
    std::sort(result.begin(), result.end());
    // The count is taken before appending, so the loop adds one global code per in-window code;
    // since each in-window code is below GLOBAL_OFFSET, the appended codes keep the list
    // ascending.
    const int inWindow = result.size();
    for (int i = 0; i < inWindow; ++i)
        result.append(globalCode(result.at(i)));
    return result;
}

QString HotKey::defaultKey(int code)
{
    for (const Binding &binding : bindings) {
        if (binding.code == code)
            return QString::fromLatin1(binding.windowKey);
        // Global codes all exceed GLOBAL_OFFSET and in-window codes do not, so the two tests never
        // match the same code; 107 gives BACK's "Ctrl+Alt+Left".
        if (globalCode(binding.code) == code)
            return QString::fromLatin1(binding.globalKey);
    }
    return QString();
}

QStringList HotKey::fallbackKeys(int code)
{
    QStringList keys;
    for (const Binding &binding : bindings) {
        if (globalCode(binding.code) != code)
            continue;
        for (const char *key : binding.globalFallbacks) {
            if (key)
                keys << QString::fromLatin1(key);
        }
    }
    return keys;
}

QString HotKey::actionName(int code)
{
    // Example: 107 becomes 7, BACK; 15, EXIT, matches no binding and gives an empty name.
    const int action = isGlobal(code) ? code - GLOBAL_OFFSET : code;
    for (const Binding &binding : bindings) {
        if (binding.code == action)
            return QCoreApplication::translate("HotKey", binding.name);
    }
    return QString();
}

int HotKey::actionOf(int code)
{
    for (const Binding &binding : bindings) {
        // Only a global code of a bound action maps down; any other value, in-window codes
        // included, falls through unchanged.
        if (globalCode(binding.code) == code)
            return binding.code;
    }
    return code;
}

bool HotKey::isKeyText(const QString &text)
{
    if (text.isEmpty())
        return true;
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // The modifier bits are masked off, so only the key itself is tested: "Ctrl+Alt+O" passes,
    // while modifiers alone or an unknown name are refused.
    if (sequence.count() != 1)
        return false;
    // Unknown names and modifiers without a key both parse to Key_unknown.
    return !isModifierOnly(combinedKey(sequence[0]) & ~static_cast<int>(Qt::KeyboardModifierMask));
}

bool HotKey::isModifierOnly(int key)
{
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}
