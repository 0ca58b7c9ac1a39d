/*
 * Process-wide tables tie native combinations to shortcut objects and to the ids and references
 * the current desktop handed out, and every native call goes to that desktop, created on first
 * use. setShortcut splits a key sequence, asks the desktop and records why it refused;
 * unsetShortcut gives the registration back. Presses arrive by combination or by id and reach the
 * owning object only while it is enabled; later answers arrive through settle, and fallBack moves
 * every set shortcut to a new desktop.
 */
#include "qxtglobalshortcutprivate.h"

#include "keycombination.h"
#include "qxtglobalshortcut.h"
#include "shortcutdesktop.h"

#include <QDebug>

namespace {

constexpr Qt::KeyboardModifiers kShortcutModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// A function-local static, so the desktop is built on the first call of desktop() and not during
// static initialization.
std::unique_ptr<ShortcutDesktop> &desktopSlot()
{
    static std::unique_ptr<ShortcutDesktop> slot;
    return slot;
}

QString portableText(Qt::Key key, Qt::KeyboardModifiers mods)
{
    return QKeySequence(static_cast<int>(key) | static_cast<int>(mods))
        .toString(QKeySequence::PortableText);
}

} // namespace

QHash<QPair<quint32, quint32>, QxtGlobalShortcut *> QxtGlobalShortcutPrivate::shortcuts;
QList<QxtGlobalShortcutPrivate *> QxtGlobalShortcutPrivate::live;
QHash<QPair<quint32, quint32>, quint32> QxtGlobalShortcutPrivate::m_ids;
QMap<quint32, quintptr> QxtGlobalShortcutPrivate::m_references;
quint32 QxtGlobalShortcutPrivate::m_serial = 0;

bool QxtGlobalShortcutPrivate::setShortcut(const QKeySequence &shortcut)
{
    m_refusal = QxtGlobalShortcut::NotRefused;
    m_boundTrigger.clear();
    if (shortcut.isEmpty()) {
        m_key = Qt::Key(0);
        m_mods = Qt::NoModifier;
        // Nothing to register is no failure: the combination is simply free.
        return true;
    }
    // Only the first key of a multi-key sequence counts; its modifier bits are then split from the
    // key, so Ctrl+Alt+Right gives m_key Qt::Key_Right and m_mods Control|Alt.
    const int combination = combinedKey(shortcut[0]);
    m_key = Qt::Key(combination & ~static_cast<int>(kShortcutModifiers));
    m_mods = Qt::KeyboardModifiers(combination & static_cast<int>(kShortcutModifiers));

    // A refusal is the owner's to report (it names the key to the user);
    // it is not logged here.
    if (!desktop().offersGlobalKeys()) {
        m_refusal = QxtGlobalShortcut::NoGlobalKeys;
        return false;
    }
    const quint32 nativeKey = nativeKeycode(m_key);
    const quint32 nativeMods = nativeModifiers(m_mods);
    const bool ok = registerShortcut(nativeKey, nativeMods);
    if (ok)
        shortcuts.insert(qMakePair(nativeKey, nativeMods), &qxt_p());
    else
        m_refusal = nativeKey == 0 ? QxtGlobalShortcut::NoSuchKey : QxtGlobalShortcut::HeldElsewhere;
    return ok;
}

bool QxtGlobalShortcutPrivate::unsetShortcut()
{
    bool ok = false;
    // A combination refused on the spot was never registered: nothing to
    // give back. One the desktop declined later still is.
    const bool refusedOnTheSpot = m_refusal != QxtGlobalShortcut::NotRefused
        && m_refusal != QxtGlobalShortcut::RefusedByDesktop;
    if (!refusedOnTheSpot) {
        const quint32 nativeKey = nativeKeycode(m_key);
        const quint32 nativeMods = nativeModifiers(m_mods);
        const auto pair = qMakePair(nativeKey, nativeMods);
        // Releasing only when this object owns the pair in shortcuts keeps it from freeing another
        // object's registration of the same combination.
        if (shortcuts.value(pair) == &qxt_p() && unregisterShortcut(nativeKey, nativeMods)) {
            shortcuts.remove(pair);
            ok = true;
        } else {
            qWarning() << "QxtGlobalShortcut failed to unregister:" << portableText(m_key, m_mods);
        }
    }
    // The fields are reset whether or not the release worked, so the object always ends with no
    // combination and no refusal.
    m_key = Qt::Key(0);
    m_mods = Qt::NoModifier;
    m_refusal = QxtGlobalShortcut::NotRefused;
    m_boundTrigger.clear();
    return ok;
}

void QxtGlobalShortcutPrivate::activateShortcut(quint32 nativeKey, quint32 nativeMods)
{
    QxtGlobalShortcut *const shortcut = shortcuts.value(qMakePair(nativeKey, nativeMods));
    if (shortcut && shortcut->isEnabled())
        emit shortcut->activated(shortcut);
}

void QxtGlobalShortcutPrivate::activateHotKeyId(quint32 id)
{
    // A stale id finds no pair and falls back to (0, 0), like the desktop's
    // own lookup would.
    QPair<quint32, quint32> modsAndKey(0, 0);
    for (auto it = m_ids.cbegin(); it != m_ids.cend(); ++it) {
        if (it.value() == id) {
            modsAndKey = it.key();
            break;
        }
    }
    // m_ids is keyed by (mods, key), so the pair is swapped back into activateShortcut's (key,
    // mods) order.
    activateShortcut(modsAndKey.second, modsAndKey.first);
}

void QxtGlobalShortcutPrivate::settle(quint32 nativeKey, quint32 nativeMods,
                                      QxtGlobalShortcut::Refusal refusal, const QString &boundTrigger)
{
    QxtGlobalShortcut *const shortcut = shortcuts.value(qMakePair(nativeKey, nativeMods));
    if (!shortcut)
        return;
    for (QxtGlobalShortcutPrivate *const candidate : qAsConst(live)) {
        if (&candidate->qxt_p() != shortcut)
            continue;
        // An unchanged answer emits nothing, so repeated answers from the desktop do not signal
        // the owner again.
        if (candidate->m_refusal == refusal && candidate->m_boundTrigger == boundTrigger)
            return;
        candidate->m_refusal = refusal;
        candidate->m_boundTrigger = boundTrigger;
        emit shortcut->settled();
        return;
    }
}

void QxtGlobalShortcutPrivate::fallBack(std::unique_ptr<ShortcutDesktop> desktop)
{
    QList<QPair<QxtGlobalShortcutPrivate *, QKeySequence>> moving;
    // Every set shortcut is released on the old desktop before it is replaced, since its
    // references mean nothing to the new one; moving keeps the combinations to register them again
    // there.
    for (QxtGlobalShortcutPrivate *const d : qAsConst(live)) {
        if (d->m_key == 0)
            continue;
        moving.append(qMakePair(d, QKeySequence(static_cast<int>(d->m_key) | static_cast<int>(d->m_mods))));
        d->unsetShortcut();
    }
    desktopSlot() = std::move(desktop);
    for (const auto &entry : qAsConst(moving)) {
        entry.first->setShortcut(entry.second);
        // settled is emitted for each moved shortcut even when registering failed, so the owner
        // rereads refusal() and boundTrigger().
        emit entry.first->qxt_p().settled();
    }
}

ShortcutDesktop::Limitation QxtGlobalShortcutPrivate::limitation()
{
    return desktop().limitation();
}

quint32 QxtGlobalShortcutPrivate::nativeKeycode(Qt::Key key)
{
    return desktop().nativeKeycode(key);
}

quint32 QxtGlobalShortcutPrivate::nativeModifiers(Qt::KeyboardModifiers mods)
{
    return desktop().nativeModifiers(mods);
}

bool QxtGlobalShortcutPrivate::registerShortcut(quint32 nativeKey, quint32 nativeMods)
{
    // The id is drawn before the attempt, so a failed attempt still uses up a number and every
    // attempt gets its own id, as registerHotKey expects.
    const quint32 id = ++m_serial;
    quintptr reference = 0;
    if (!desktop().registerHotKey(nativeKey, nativeMods, id, &reference))
        return false;
    m_ids.insert(qMakePair(nativeMods, nativeKey), id);
    m_references.insert(id, reference);
    return true;
}

bool QxtGlobalShortcutPrivate::unregisterShortcut(quint32 nativeKey, quint32 nativeMods)
{
    const auto pair = qMakePair(nativeMods, nativeKey);
    const auto found = m_ids.constFind(pair);
    if (found == m_ids.constEnd())
        return false;
    const quintptr reference = m_references.take(found.value());
    m_ids.erase(found);
    // The bookkeeping is already gone here, so a desktop that fails to release still leaves no id
    // or reference behind.
    return desktop().unregisterHotKey(nativeKey, nativeMods, reference);
}

void QxtGlobalShortcutPrivate::setDesktop(std::unique_ptr<ShortcutDesktop> desktop)
{
    desktopSlot() = std::move(desktop);
}

ShortcutDesktop &QxtGlobalShortcutPrivate::desktop()
{
    std::unique_ptr<ShortcutDesktop> &slot = desktopSlot();
    if (!slot)
        slot = ShortcutDesktop::create();
    return *slot;
}
