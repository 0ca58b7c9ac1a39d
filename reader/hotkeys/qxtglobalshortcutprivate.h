#ifndef QXTGLOBALSHORTCUTPRIVATE_H
#define QXTGLOBALSHORTCUTPRIVATE_H

#include "qxtglobalshortcut.h"
#include "qxtprivate.h"

#include "shortcutdesktop.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <memory>

class QxtGlobalShortcut;

class QxtGlobalShortcutPrivate : public QxtPrivate<QxtGlobalShortcut>
{
public:
    bool m_enabled = true;
    Qt::Key m_key = Qt::Key(0);
    Qt::KeyboardModifiers m_mods = Qt::NoModifier;
    QxtGlobalShortcut::Refusal m_refusal = QxtGlobalShortcut::NotRefused;
    QString m_boundTrigger;

    bool setShortcut(const QKeySequence &shortcut);
    bool unsetShortcut();

    static void activateShortcut(quint32 nativeKey, quint32 nativeMods);
    // For desktops that report a press by the id given at registration.
    static void activateHotKeyId(quint32 id);
    // For desktops that answer a registration later: what became of the
    // registered combination and, where the desktop picks the trigger, how
    // it is pressed. The owner hears of it through settled().
    static void settle(quint32 nativeKey, quint32 nativeMods, QxtGlobalShortcut::Refusal refusal,
                       const QString &boundTrigger);
    // Hands every shortcut over to another desktop: each is released where it
    // is and registered anew there. Never from inside a call of the current
    // desktop, which this destroys.
    static void fallBack(std::unique_ptr<ShortcutDesktop> desktop);
    static ShortcutDesktop::Limitation limitation();

    static quint32 nativeKeycode(Qt::Key key);
    static quint32 nativeModifiers(Qt::KeyboardModifiers mods);
    static bool registerShortcut(quint32 nativeKey, quint32 nativeMods);
    static bool unregisterShortcut(quint32 nativeKey, quint32 nativeMods);

    // Replaces the desktop behind the service; only for a desktop that has
    // nothing registered yet, such as a test's stand-in at start.
    static void setDesktop(std::unique_ptr<ShortcutDesktop> desktop);

    // (native key code, native modifiers) -> the object that registered it
    static QHash<QPair<quint32, quint32>, QxtGlobalShortcut *> shortcuts;
    // Every shortcut that exists, registered or not.
    static QList<QxtGlobalShortcutPrivate *> live;

private:
    static ShortcutDesktop &desktop();

    // (native modifiers, native key code) -> id of its registration
    static QHash<QPair<quint32, quint32>, quint32> m_ids;
    // id -> the desktop's reference of that registration
    static QMap<quint32, quintptr> m_references;
    // every registration attempt takes the next value, successful or not
    static quint32 m_serial;
};

#endif
