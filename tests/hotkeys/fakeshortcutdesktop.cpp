/*
 * Implements a desktop that keeps its hotkey registry in memory. Native key and modifier codes are
 * the Qt values unchanged, except for keys listed in keysNotOnKeyboard, which map to 0.
 * registerHotKey records every attempt and grants it unless the key is 0 or the pair is in
 * refused. press() turns portable text back into the same pair and hands it to
 * QxtGlobalShortcutPrivate::activateShortcut.
 */
#include "fakeshortcutdesktop.h"

#include "qxtglobalshortcutprivate.h"

FakeShortcutDesktop::Pair FakeShortcutDesktop::pairOf(const QString &portable)
{
    // The first key of the sequence carries both key and modifier bits; "Ctrl+K" yields Qt::Key_K
    // with ControlModifier, split here into the pair.
    const int combination = QKeySequence::fromString(portable, QKeySequence::PortableText)[0];
    const int mods = combination & Qt::KeyboardModifierMask;
    return Pair(static_cast<quint32>(combination & ~mods), static_cast<quint32>(mods));
}

quint32 FakeShortcutDesktop::nativeKeycode(Qt::Key key) const
{
    const auto native = static_cast<quint32>(key);
    // Code 0 is what registerHotKey refuses.
    return keysNotOnKeyboard.contains(native) ? 0 : native;
}

quint32 FakeShortcutDesktop::nativeModifiers(Qt::KeyboardModifiers mods) const
{
    return static_cast<quint32>(mods);
}

bool FakeShortcutDesktop::registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                                         quintptr *reference)
{
    const Pair pair(nativeKey, nativeMods);
    const bool granted = nativeKey != 0 && !refused.contains(pair);
    attempts.append({pair, id, granted});
    if (granted) {
        held.insert(pair);
        *reference = id;
    }
    return granted;
}

bool FakeShortcutDesktop::unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference)
{
    Q_UNUSED(reference)
    const Pair pair(nativeKey, nativeMods);
    releases.append(pair);
    // Every release is recorded, but it returns true only if the pair was held.
    return held.remove(pair);
}

bool FakeShortcutDesktop::offersGlobalKeys() const
{
    return offers;
}

void FakeShortcutDesktop::press(const QString &portable) const
{
    const Pair pair = pairOf(portable);
    QxtGlobalShortcutPrivate::activateShortcut(pair.first, pair.second);
}
