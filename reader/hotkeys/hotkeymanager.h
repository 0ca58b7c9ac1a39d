#ifndef HOTKEYMANAGER_H
#define HOTKEYMANAGER_H

#include "hotkey.h"
#include "qxtglobalshortcut.h"

#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>

#include <map>
#include <memory>

class QKeyEvent;

// Owns the key of every action, in-window and global: loads and stores them
// in the group "key" of the settings file, refuses a key another action
// already uses, keeps the global ones registered with the desktop, and
// turns presses into hotKeyPressed(code). A global key the desktop refuses
// stays bound here; refusal() says why, and globalKeysRefused() tells the
// owner once per change. A default global key that another program holds
// gives way to a fallback key unless the user chose it (replacedDefault()).
class HotKeyManager : public QObject
{
    Q_OBJECT

public:
    // When the global keys are registered with the desktop: at once, or
    // only when bindGlobalKeys() is called (by a window that shows first:
    // every grab waits for the display server). Until then their keys are
    // kept and checked against the others, but nothing is grabbed.
    enum class GlobalKeys { BindNow, BindLater };

    explicit HotKeyManager(GlobalKeys binding = GlobalKeys::BindNow);
    ~HotKeyManager() override;

    // Registers the global keys held back by BindLater; a change made in
    // the meantime is bound as it stands. Nothing happens a second time.
    void bindGlobalKeys();

    void reset(bool save);
    void readFromFile();
    // False only when another code already uses the key; a key the desktop
    // refuses to register still counts as accepted.
    bool saveHotKey(HotKey::KeyCode code, const QString &key, bool save);
    bool bindGlobalKey(HotKey::KeyCode code, const QString &key);
    void saveToFile(HotKey::KeyCode code, const QString &key);
    QString getHotKey(HotKey::KeyCode code) const;
    int findKeyCodeByName(const QString &key) const;
    void onKeyPressed(QKeyEvent *event);

    // NotRefused for in-window and unbound codes.
    QxtGlobalShortcut::Refusal refusal(HotKey::KeyCode code) const;
    // The global codes whose key the desktop refused, ascending.
    QList<int> refusedGlobalKeys() const;
    // Why the key of code does not work, for the user; empty when it does.
    QString refusalReason(HotKey::KeyCode code) const;
    // How the desktop says the global key of code is pressed, where the
    // desktop picks it; empty where the stored key is what counts.
    QString boundTrigger(HotKey::KeyCode code) const;
    // The default key the desktop held for code, where a fallback key took
    // its place; empty otherwise.
    QString replacedDefault(HotKey::KeyCode code) const;
    // Global code -> its default key that a fallback key replaced, ascending.
    QMap<int, QString> replacedDefaults() const;
    // What the user should know about every global key of this session,
    // whatever the key; empty when there is nothing to say.
    QString limitationNotice() const;

public slots:
    void onGlobalKeyPressed(void *p);

signals:
    void hotKeyPressed(int keyCode);
    // After a change (a new key, a reset, the start): the global codes it
    // left refused that were not refused with the same key before, and
    // those whose default it replaced by a fallback key.
    void globalKeysRefused(const QList<int> &codes);
    // The desktop answered later about some global keys (their refusal or
    // their bound trigger), or the service behind them changed.
    void globalKeysChanged();

private:
    // Changes nest (reset saves every key); the news of refusals goes out
    // once, when the outermost one ends.
    void beginChange();
    void endChange();
    void onSettled(int code);
    // Unbinds the defaults of later actions that stored keys of others claim.
    void yieldDefaultsTo(const QMap<int, QString> &stored);
    // Moves each global default that another program holds, and that the
    // user never chose over, to the first free key of its fallbacks.
    void takeFallbackKeys();
    bool isUsed(const QString &key) const;

    bool m_bindsGlobalKeys;
    QMap<int, QString> m_keys;
    int m_changeDepth = 0;
    QList<int> m_newlyRefused;
    // Global codes whose key the user chose: stored, and not the default.
    QSet<int> m_chosen;
    // Global code -> the default another program held, while a fallback
    // key serves in its place.
    QMap<int, QString> m_replaced;
    std::map<int, std::unique_ptr<QxtGlobalShortcut>> m_shortcuts;
};

#endif
