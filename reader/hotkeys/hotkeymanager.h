#ifndef HOTKEYMANAGER_H
#define HOTKEYMANAGER_H

#include "hotkey.h"

#include <QMap>
#include <QObject>
#include <QString>

#include <map>
#include <memory>

class QKeyEvent;
class QxtGlobalShortcut;

// Owns the key of every action, in-window and global: loads and stores them
// in the group "key" of the settings file, refuses a key another action
// already uses, keeps the global ones registered with the desktop, and
// turns presses into hotKeyPressed(code).
class HotKeyManager : public QObject
{
    Q_OBJECT

public:
    HotKeyManager();
    ~HotKeyManager() override;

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

public slots:
    void onGlobalKeyPressed(void *p);

signals:
    void hotKeyPressed(int keyCode);

private:
    QMap<int, QString> m_keys;
    std::map<int, std::unique_ptr<QxtGlobalShortcut>> m_shortcuts;
};

#endif
