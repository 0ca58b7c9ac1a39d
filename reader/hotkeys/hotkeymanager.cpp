#include "hotkeymanager.h"

#include "config/configini.h"
#include "qxtglobalshortcut.h"

#include <QKeyEvent>
#include <QKeySequence>

namespace {

const char kGroup[] = "key";

} // namespace

HotKeyManager::HotKeyManager()
{
    reset(false);
    readFromFile();
}

HotKeyManager::~HotKeyManager() = default;

void HotKeyManager::reset(bool save)
{
    m_keys.clear();
    for (const HotKey::KeyCode code : HotKey::codes())
        saveHotKey(code, HotKey::defaultKey(code), save);
}

void HotKeyManager::readFromFile()
{
    const auto settings = getConfigIni();
    settings->beginGroup(kGroup);
    for (const HotKey::KeyCode code : HotKey::codes()) {
        const QString name = QString::number(code);
        if (settings->contains(name))
            saveHotKey(code, settings->value(name).toString(), false);
    }
    settings->endGroup();
}

bool HotKeyManager::saveHotKey(HotKey::KeyCode code, const QString &key, bool save)
{
    if (m_keys.value(code) == key)
        return true;
    if (!key.isEmpty()) {
        for (const QString &used : qAsConst(m_keys)) {
            if (used == key)
                return false;
        }
    }
    if (HotKey::isGlobal(code))
        bindGlobalKey(code, key);
    else
        m_keys.insert(code, key);
    if (save)
        saveToFile(code, key);
    return true;
}

bool HotKeyManager::bindGlobalKey(HotKey::KeyCode code, const QString &key)
{
    const QKeySequence sequence = QKeySequence::fromString(key, QKeySequence::NativeText);
    std::unique_ptr<QxtGlobalShortcut> &shortcut = m_shortcuts[code];
    if (!shortcut) {
        shortcut = std::make_unique<QxtGlobalShortcut>();
        shortcut->setTag(code);
        connect(shortcut.get(), &QxtGlobalShortcut::activated, this,
                &HotKeyManager::onGlobalKeyPressed, Qt::DirectConnection);
    }
    const bool registered = shortcut->setShortcut(sequence);
    m_keys.insert(code, key);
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

void HotKeyManager::onGlobalKeyPressed(void *p)
{
    emit hotKeyPressed(static_cast<QxtGlobalShortcut *>(p)->getTag());
}
