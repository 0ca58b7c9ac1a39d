#ifndef PORTALSHORTCUTDESKTOP_H
#define PORTALSHORTCUTDESKTOP_H

#include "shortcutdesktop.h"

#include <QHash>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QString>
#include <QTimer>
#include <QVariantMap>

#include <functional>
#include <memory>

class QDBusMessage;
class QDBusPendingCallWatcher;
struct PortalShortcut;

// Global keys through the desktop's GlobalShortcuts portal on the session
// bus, the way on Wayland desktops. The portal binds a session's shortcuts
// once, all together, by name: so every change of a key closes the session
// and binds the whole set again in a new one under the same token, once
// the change is over and only if some key differs. The
// stored keys go along as preferred triggers; the desktop has the last word
// and says what it bound, which is passed on through
// QxtGlobalShortcutPrivate::settle. Native codes here are Qt's own values.
class PortalShortcutDesktop : public QObject, public ShortcutDesktop
{
    Q_OBJECT

public:
    using Fallback = std::function<std::unique_ptr<ShortcutDesktop>()>;

    // fallback makes the desktop that takes the keys over when the portal
    // turns them down; without one they stay refused.
    explicit PortalShortcutDesktop(Fallback fallback = Fallback());
    ~PortalShortcutDesktop() override;

    // Whether the session bus has a portal that offers global shortcuts.
    static bool isOffered();

    quint32 nativeKeycode(Qt::Key key) const override;
    quint32 nativeModifiers(Qt::KeyboardModifiers mods) const override;
    bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                        quintptr *reference) override;
    bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) override;

private slots:
    void rebind();
    void onResponse(const QDBusMessage &message);
    void onActivated(const QDBusMessage &message);
    void onShortcutsChanged(const QDBusMessage &message);

private:
    enum class Step { CreateSession, BindShortcuts, ListShortcuts };
    using Pair = QPair<quint32, quint32>; // Qt key, Qt modifiers

    static QString nextToken();
    static QString sessionToken();
    // Every registered combination as the portal takes it; pairs, if
    // given, gets the combination of each name.
    QList<PortalShortcut> wantedShortcuts(QHash<QString, Pair> *pairs) const;
    // What the desktop said it bound of m_asked.
    void answer(const QList<PortalShortcut> &bound);
    // Listens for the answer on the request path the portal will use for
    // token, before the call that makes it.
    QString expect(const QString &token, Step step);
    void forget(const QString &requestPath);
    void call(const QString &method, const QVariantList &arguments, const QString &requestPath);
    void onCallFinished(QDBusPendingCallWatcher *watcher, const QString &requestPath);
    void bind();
    void list();
    void apply(const QList<PortalShortcut> &bound, bool complete);
    void decline(Limitation why = Limitation::PortalDeclinedX11Only);
    void closeSession(bool wait);

    Fallback m_fallback;
    QTimer m_rebindTimer;
    // registration reference -> its combination
    QMap<quintptr, Pair> m_registrations;
    quintptr m_nextReference = 0;
    // request path -> what it answers
    QHash<QString, Step> m_pending;
    QString m_session;
    // shortcut name -> its combination, as sent in the last bind
    QHash<QString, Pair> m_bound;
    // The shortcuts of the session as asked, and as the desktop last
    // answered.
    QList<PortalShortcut> m_asked;
    QList<PortalShortcut> m_lastAnswer;
    bool m_declined = false;
};

#endif
