/*
 * Keeps the key text of each in-window and global code in m_keys, loads it from the INI "key"
 * group, and binds global codes through one QxtGlobalShortcut per code, but only once
 * m_bindsGlobalKeys is set. Every change runs between beginChange and endChange; codes whose
 * global key became refused gather in m_newlyRefused and are reported once, sorted, when the
 * outermost change ends. m_chosen marks global keys the user picked, which are never swapped for
 * fallbacks; m_replaced holds the default of a code moved to a fallback key.
 */
#include "hotkeymanager.h"

#include "config/configini.h"
#include "qxtglobalshortcut.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>

#include <algorithm>

namespace {

const char kGroup[] = "key";

// The popup menu's text where the menu offers the action, else its name.
QString describe(HotKey::KeyCode global)
{
    // Example: SHOW offers no menu entry, so its HotKey name is shown instead.
    const int action = HotKey::actionOf(global);
    for (const HotKey::Action &entry : HotKey::actions) {
        if (entry.code == action && entry.menuText)
            return QCoreApplication::translate("MainWindow", entry.menuText);
    }
    return HotKey::actionName(global);
}

QString stemOf(HotKey::KeyCode global)
{
    const int action = HotKey::actionOf(global);
    for (const HotKey::Binding &binding : HotKey::bindings) {
        if (binding.code == action)
            return QString::fromLatin1(binding.fieldStem);
    }
    // A code outside the bindings gets its number as the stem.
    return QString::number(global);
}

} // namespace

HotKeyManager::HotKeyManager(GlobalKeys binding)
    : m_bindsGlobalKeys(binding == GlobalKeys::BindNow)
{
    // Defaults go in first, unsaved, so every code has a key before the stored keys replace them.
    reset(false);
    readFromFile();
}

HotKeyManager::~HotKeyManager() = default;

void HotKeyManager::bindGlobalKeys()
{
    // A second call does nothing, so no key is bound twice.
    if (m_bindsGlobalKeys)
        return;
    m_bindsGlobalKeys = true;
    beginChange();
    // Codes left without a key by the defaults were never bound at once
    // either; one whose key was taken away was, to nothing.
    for (const HotKey::KeyCode code : HotKey::codes()) {
        if (HotKey::isGlobal(code) && m_keys.contains(code))
            bindGlobalKey(code, m_keys.value(code));
    }
    takeFallbackKeys();
    endChange();
}

void HotKeyManager::reset(bool save)
{
    beginChange();
    // Clearing first keeps saveHotKey from skipping a default as unchanged or refusing it as held
    // by an old key.
    m_keys.clear();
    m_chosen.clear();
    for (const HotKey::KeyCode code : HotKey::codes())
        saveHotKey(code, HotKey::defaultKey(code), save);
    takeFallbackKeys();
    endChange();
}

void HotKeyManager::readFromFile()
{
    beginChange();
    QMap<int, QString> stored;
    {
        const auto settings = getConfigIni();
        settings->beginGroup(kGroup);
        for (const HotKey::KeyCode code : HotKey::codes()) {
            // The INI key is the code's number, e.g. "107" for BACK's global key.
            const QString name = QString::number(code);
            if (!settings->contains(name))
                continue;
            // A hand-edited text that names no key would bind nothing and
            // silently drop the default; the default stays instead.
            const QString key = settings->value(name).toString();
            if (!HotKey::isKeyText(key))
                continue;
            stored.insert(code, key);
            // A stored default (reset writes them all) is no choice of the user's.
            if (HotKey::isGlobal(code) && key != HotKey::defaultKey(code))
                m_chosen.insert(code);
        }
        settings->endGroup();
    }
    // Collisions with later actions' defaults must be cleared before the stored keys are applied,
    // or saveHotKey would refuse them as used.
    yieldDefaultsTo(stored);
    for (auto it = stored.cbegin(); it != stored.cend(); ++it)
        saveHotKey(HotKey::KeyCode(it.key()), it.value(), false);
    takeFallbackKeys();
    endChange();
}

// A file written before an action existed may have given that action's
// default key to another one; the user chose it, the default did not.
void HotKeyManager::yieldDefaultsTo(const QMap<int, QString> &stored)
{
    for (const HotKey::Binding &binding : HotKey::bindings) {
        // With LAST_CODE_OF_OLDER_SETTINGS at NEXT_CHAPTER, only actions added after it are
        // checked.
        if (binding.code <= HotKey::LAST_CODE_OF_OLDER_SETTINGS)
            continue;
        for (const HotKey::KeyCode code : {binding.code, HotKey::globalCode(binding.code)}) {
            const QString byDefault = HotKey::defaultKey(code);
            // Stored as its own key, the default is the user's choice too.
            if (stored.value(code) == byDefault || m_keys.value(code) != byDefault)
                continue;
            // Example: a file storing 4 = "A" while AUTO_TURN (18) still holds its default "A":
            // code 18 is unbound, so "A" can then go to code 4.
            if (stored.key(byDefault, -1) != -1)
                saveHotKey(code, QString(), false);
        }
    }
}

bool HotKeyManager::saveHotKey(HotKey::KeyCode code, const QString &key, bool save)
{
    // An unchanged key succeeds at once; since this check comes first, isUsed below never matches
    // the code's own key.
    if (m_keys.value(code) == key)
        return true;
    if (!key.isEmpty() && isUsed(key))
        return false;
    beginChange();
    // A newly given key is no longer a fallback standing in for the default.
    m_replaced.remove(code);
    if (HotKey::isGlobal(code) && m_bindsGlobalKeys)
        bindGlobalKey(code, key);
    else
        m_keys.insert(code, key);
    if (save) {
        saveToFile(code, key);
        // Saving the default marks the key as no longer the user's own, so fallbacks may again
        // replace it.
        if (HotKey::isGlobal(code) && key != HotKey::defaultKey(code))
            m_chosen.insert(code);
        else
            m_chosen.remove(code);
    }
    endChange();
    return true;
}

bool HotKeyManager::isUsed(const QString &key) const
{
    for (const QString &used : qAsConst(m_keys)) {
        if (used == key)
            return true;
    }
    return false;
}

void HotKeyManager::takeFallbackKeys()
{
    if (!m_bindsGlobalKeys)
        return;
    for (const HotKey::KeyCode code : HotKey::codes()) {
        const QString byDefault = HotKey::defaultKey(code);
        // Only a global code still on its default, never chosen by the user and refused because
        // another program holds it, moves to a fallback.
        if (!HotKey::isGlobal(code) || m_chosen.contains(code) || m_keys.value(code) != byDefault
            || refusal(code) != QxtGlobalShortcut::HeldElsewhere) {
            continue;
        }
        // Example: HIDE_G's "Ctrl+Alt+Down" held elsewhere: "Ctrl+Alt+Z" is tried, then
        // "Ctrl+Alt+X"; fallbacks this program already uses are skipped.
        for (const QString &fallback : HotKey::fallbackKeys(code)) {
            if (isUsed(fallback))
                continue;
            bindGlobalKey(code, fallback);
            if (refusal(code) == QxtGlobalShortcut::NotRefused) {
                // The code is listed for reporting even though it is now bound; endChange keeps it
                // because m_replaced holds it.
                m_replaced.insert(code, byDefault);
                if (!m_newlyRefused.contains(code))
                    m_newlyRefused.append(code);
                break;
            }
        }
        // Every fallback held too: the default stays, refused, for the
        // user to see and change.
        if (!m_replaced.contains(code))
            bindGlobalKey(code, byDefault);
    }
}

bool HotKeyManager::bindGlobalKey(HotKey::KeyCode code, const QString &key)
{
    // Called on its own (not from saveHotKey), a binding is a change too.
    beginChange();
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::NativeText);
    // The shortcut is made once per code and kept; its tag lets onGlobalKeyPressed map a press
    // back to the code.
    std::unique_ptr<QxtGlobalShortcut> &shortcut = m_shortcuts[code];
    if (!shortcut) {
        shortcut = std::make_unique<QxtGlobalShortcut>();
        shortcut->setTag(code);
        shortcut->setPurpose(stemOf(code), describe(code));
        connect(shortcut.get(), &QxtGlobalShortcut::activated, this,
                &HotKeyManager::onGlobalKeyPressed, Qt::DirectConnection);
        connect(shortcut.get(), &QxtGlobalShortcut::settled, this, [this, code] { onSettled(code); });
    }
    // A key already refused and bound again is not reported a second time.
    const bool refusedBefore =
        shortcut->refusal() != QxtGlobalShortcut::NotRefused && m_keys.value(code) == key;
    const bool registered = shortcut->setShortcut(sequence);
    // The key is kept even when refused, so getHotKey still shows what the user set.
    m_keys.insert(code, key);
    if (shortcut->refusal() != QxtGlobalShortcut::NotRefused && !refusedBefore
        && !m_newlyRefused.contains(code)) {
        m_newlyRefused.append(code);
    }
    endChange();
    return registered;
}

void HotKeyManager::saveToFile(HotKey::KeyCode code, const QString &key)
{
    const auto settings = getConfigIni();
    settings->beginGroup(kGroup);
    settings->setValue(QString::number(code), key);
    settings->endGroup();
}

QString HotKeyManager::getHotKey(HotKey::KeyCode code) const
{
    return m_keys.value(code);
}

int HotKeyManager::findKeyCodeByName(const QString &key) const
{
    // QMap walks codes in ascending order, so in-window codes match before global ones; global key
    // texts are searched too.
    for (auto it = m_keys.cbegin(); it != m_keys.cend(); ++it) {
        if (it.value() == key)
            return it.key();
    }
    return -1;
}

void HotKeyManager::onKeyPressed(QKeyEvent *event)
{
    // The keypad bit would make a keypad arrow miss "Left"; it is not part of
    // any stored key.
    const int modifiers = static_cast<int>(event->modifiers() & ~Qt::KeypadModifier);
    const QString pressed =
        QKeySequence(event->key() | modifiers).toString(QKeySequence::PortableText);
    // A press Qt cannot name must not match the empty text of unbound codes.
    if (pressed.isEmpty())
        return;
    const int code = findKeyCodeByName(pressed);
    if (code != -1)
        emit hotKeyPressed(code);
}

QxtGlobalShortcut::Refusal HotKeyManager::refusal(HotKey::KeyCode code) const
{
    const auto found = m_shortcuts.find(code);
    // A code never bound has no shortcut and counts as not refused.
    if (found == m_shortcuts.end())
        return QxtGlobalShortcut::NotRefused;
    return found->second->refusal();
}

QList<int> HotKeyManager::refusedGlobalKeys() const
{
    QList<int> refused;
    for (const auto &entry : m_shortcuts) {
        if (entry.second->refusal() != QxtGlobalShortcut::NotRefused)
            refused.append(entry.first);
    }
    return refused;
}

QString HotKeyManager::refusalReason(HotKey::KeyCode code) const
{
    switch (refusal(code)) {
    case QxtGlobalShortcut::HeldElsewhere:
        return tr("已被其他程序占用");
    case QxtGlobalShortcut::NoSuchKey:
        return tr("当前键盘上没有这个键");
    case QxtGlobalShortcut::NoGlobalKeys:
        return tr("当前桌面不支持全局快捷键");
    case QxtGlobalShortcut::RefusedByDesktop:
        return tr("桌面没有接受（被拒绝或未获允许）");
    case QxtGlobalShortcut::NotRefused:
        break;
    }
    return QString();
}

QString HotKeyManager::replacedDefault(HotKey::KeyCode code) const
{
    return m_replaced.value(code);
}

QMap<int, QString> HotKeyManager::replacedDefaults() const
{
    return m_replaced;
}

QString HotKeyManager::boundTrigger(HotKey::KeyCode code) const
{
    const auto found = m_shortcuts.find(code);
    if (found == m_shortcuts.end())
        return QString();
    return found->second->boundTrigger();
}

QString HotKeyManager::limitationNotice() const
{
    switch (QxtGlobalShortcut::desktopLimitation()) {
    case ShortcutDesktop::Limitation::NoPortalX11Only:
        return tr("这是 Wayland 桌面，但它没有提供全局快捷键服务（GlobalShortcuts 门户）。"
                  "全局快捷键改用 X11 方式，只在 X11 程序有焦点时有效；窗口内的快捷键不受影响。");
    case ShortcutDesktop::Limitation::PortalDeclinedX11Only:
        return tr("桌面没有接受本程序的全局快捷键（被拒绝或未获允许）。"
                  "全局快捷键改用 X11 方式，只在 X11 程序有焦点时有效；窗口内的快捷键不受影响。");
    case ShortcutDesktop::Limitation::PortalIgnoredX11Only:
        return tr("桌面的全局快捷键服务应答了，却没有绑定本程序的任何按键。"
                  "全局快捷键改用 X11 方式，只在 X11 程序有焦点时有效；窗口内的快捷键不受影响。");
    case ShortcutDesktop::Limitation::NoService:
        return tr("当前桌面既没有全局快捷键服务（GlobalShortcuts 门户），也没有 X11：全局快捷键不可用。"
                  "窗口内的快捷键照常有效。");
    case ShortcutDesktop::Limitation::None:
        break;
    }
    return QString();
}

void HotKeyManager::onSettled(int code)
{
    beginChange();
    // A refusal known only once the desktop answers is reported here; the code is skipped if
    // already listed, and globalKeysChanged is emitted either way.
    if (refusal(HotKey::KeyCode(code)) != QxtGlobalShortcut::NotRefused && !m_newlyRefused.contains(code))
        m_newlyRefused.append(code);
    endChange();
    emit globalKeysChanged();
}

void HotKeyManager::beginChange()
{
    ++m_changeDepth;
}

void HotKeyManager::endChange()
{
    // Only the outermost change reports, so nested steps of one change give one signal.
    if (--m_changeDepth > 0 || m_newlyRefused.isEmpty())
        return;
    QList<int> codes;
    // A later step of the same change may have moved the code on.
    for (const int code : qAsConst(m_newlyRefused)) {
        if (refusal(HotKey::KeyCode(code)) != QxtGlobalShortcut::NotRefused || m_replaced.contains(code))
            codes.append(code);
    }
    m_newlyRefused.clear();
    std::sort(codes.begin(), codes.end());
    if (!codes.isEmpty())
        emit globalKeysRefused(codes);
}

void HotKeyManager::onGlobalKeyPressed(void *p)
{
    // The tag set in bindGlobalKey is the code, global keys pressed anywhere arrive as their
    // global code.
    emit hotKeyPressed(static_cast<QxtGlobalShortcut *>(p)->getTag());
}
