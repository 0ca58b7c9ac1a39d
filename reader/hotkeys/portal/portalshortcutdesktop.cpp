#include "portalshortcutdesktop.h"

#include "portalshortcut.h"
#include "portaltrigger.h"
#include "qxtglobalshortcut.h"
#include "qxtglobalshortcutprivate.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");
const QString kSessionInterface = QStringLiteral("org.freedesktop.portal.Session");

// How long a question about the portal itself may take; an activated portal
// service can be slow to start.
constexpr int kProbeTimeoutMs = 5000;
// How long closing the session may hold up the end of the program.
constexpr int kCloseTimeoutMs = 1000;

QDBusConnection bus()
{
    return QDBusConnection::sessionBus();
}

// The portal derives request paths from the caller's unique name: ":1.42"
// becomes "1_42".
QString senderElement()
{
    QString name = bus().baseService();
    name.remove(QLatin1Char(':'));
    name.replace(QLatin1Char('.'), QLatin1Char('_'));
    return name;
}

QString pathOf(const QVariant &value)
{
    if (value.userType() == qMetaTypeId<QDBusObjectPath>())
        return value.value<QDBusObjectPath>().path();
    return value.toString();
}

} // namespace

PortalShortcutDesktop::PortalShortcutDesktop(Fallback fallback) : m_fallback(std::move(fallback))
{
    PortalShortcut::registerTypes();
    // All registrations of one change go out in one bind.
    m_rebindTimer.setSingleShot(true);
    m_rebindTimer.setInterval(0);
    connect(&m_rebindTimer, &QTimer::timeout, this, &PortalShortcutDesktop::rebind);
    bus().connect(kService, kPath, kInterface, QStringLiteral("Activated"), this,
                  SLOT(onActivated(QDBusMessage)));
    bus().connect(kService, kPath, kInterface, QStringLiteral("ShortcutsChanged"), this,
                  SLOT(onShortcutsChanged(QDBusMessage)));
}

PortalShortcutDesktop::~PortalShortcutDesktop()
{
    // Without the application the bus may be gone already.
    if (QCoreApplication::instance())
        closeSession(true);
}

bool PortalShortcutDesktop::isOffered()
{
    if (!bus().isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << kInterface << QStringLiteral("version");
    const QDBusMessage reply = bus().call(get, QDBus::Block, kProbeTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    const QVariant version = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return version.toUInt() >= 1;
}

quint32 PortalShortcutDesktop::nativeKeycode(Qt::Key key) const
{
    // A key without a trigger name cannot be offered to the desktop.
    return PortalTrigger::fromQt(key, Qt::NoModifier).isEmpty() ? 0 : static_cast<quint32>(key);
}

quint32 PortalShortcutDesktop::nativeModifiers(Qt::KeyboardModifiers mods) const
{
    return static_cast<quint32>(mods);
}

bool PortalShortcutDesktop::registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                                           quintptr *reference)
{
    Q_UNUSED(id)
    if (nativeKey == 0)
        return false;
    *reference = ++m_nextReference;
    m_registrations.insert(*reference, qMakePair(nativeKey, nativeMods));
    m_rebindTimer.start();
    return true;
}

bool PortalShortcutDesktop::unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference)
{
    if (m_registrations.value(reference) != qMakePair(nativeKey, nativeMods))
        return false;
    m_registrations.remove(reference);
    if (m_registrations.isEmpty()) {
        // The last key gone is the end (or a hand-over): the desktop should
        // not keep a session nobody listens to.
        m_rebindTimer.stop();
        for (const QString &path : m_pending.keys())
            forget(path);
        closeSession(true);
        m_bound.clear();
        m_asked.clear();
        m_lastAnswer.clear();
    } else {
        m_rebindTimer.start();
    }
    return true;
}

QString PortalShortcutDesktop::nextToken()
{
    // Unique within the process, whichever desktop object asks.
    static int serial = 0;
    return QStringLiteral("reader%1").arg(++serial);
}

// The same at every start and every rebind: KDE names the set of shortcuts
// it keeps after the session token, and a new name would make a second
// set whose keys clash with the first.
QString PortalShortcutDesktop::sessionToken()
{
    QString token;
    for (const QChar c : QCoreApplication::applicationName()) {
        const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9'));
        token += plain ? c : QLatin1Char('_');
    }
    return token.isEmpty() ? QStringLiteral("reader") : token;
}

QString PortalShortcutDesktop::expect(const QString &token, Step step)
{
    const QString path = QStringLiteral("%1/request/%2/%3").arg(kPath, senderElement(), token);
    bus().connect(kService, path, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(QDBusMessage)));
    m_pending.insert(path, step);
    return path;
}

void PortalShortcutDesktop::forget(const QString &requestPath)
{
    if (m_pending.remove(requestPath) == 0)
        return;
    bus().disconnect(kService, requestPath, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(QDBusMessage)));
}

void PortalShortcutDesktop::call(const QString &method, const QVariantList &arguments,
                                 const QString &requestPath)
{
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
    message.setArguments(arguments);
    auto *const watcher = new QDBusPendingCallWatcher(bus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, requestPath](QDBusPendingCallWatcher *finished) { onCallFinished(finished, requestPath); });
}

void PortalShortcutDesktop::onCallFinished(QDBusPendingCallWatcher *watcher, const QString &requestPath)
{
    watcher->deleteLater();
    // Superseded by a later change: its answer no longer matters.
    if (!m_pending.contains(requestPath))
        return;
    const QDBusPendingReply<QDBusObjectPath> reply = *watcher;
    if (reply.isError()) {
        forget(requestPath);
        decline();
        return;
    }
    // A portal older than the predictable paths answers on a path of its
    // own; the answer may then come late, never early.
    const QString handle = reply.value().path();
    if (handle != requestPath) {
        const Step step = m_pending.value(requestPath);
        forget(requestPath);
        bus().connect(kService, handle, kRequestInterface, QStringLiteral("Response"), this,
                      SLOT(onResponse(QDBusMessage)));
        m_pending.insert(handle, step);
    }
}

QList<PortalShortcut> PortalShortcutDesktop::wantedShortcuts(QHash<QString, Pair> *pairs) const
{
    QList<PortalShortcut> shortcuts;
    for (auto it = m_registrations.cbegin(); it != m_registrations.cend(); ++it) {
        const Pair pair = it.value();
        const QxtGlobalShortcut *const owner = QxtGlobalShortcutPrivate::shortcuts.value(pair);
        QString name = owner ? owner->name() : QString();
        if (name.isEmpty())
            name = QStringLiteral("shortcut%1").arg(it.key());
        PortalShortcut shortcut;
        shortcut.id = name;
        shortcut.properties.insert(QStringLiteral("description"), owner ? owner->description() : name);
        shortcut.properties.insert(QStringLiteral("preferred_trigger"),
                                   PortalTrigger::fromQt(Qt::Key(pair.first), Qt::KeyboardModifiers(pair.second)));
        shortcuts << shortcut;
        if (pairs)
            pairs->insert(name, pair);
    }
    return shortcuts;
}

void PortalShortcutDesktop::rebind()
{
    if (m_registrations.isEmpty())
        return;
    QHash<QString, Pair> pairs;
    const QList<PortalShortcut> wanted = wantedShortcuts(&pairs);
    // A change that ends where it began (a key set again, a reset to the
    // same keys) asks the desktop nothing: every bind may bring up its
    // settings. The shortcuts set again hear what the desktop said before.
    if (pairs == m_bound && (!m_session.isEmpty() || !m_pending.isEmpty())) {
        if (m_pending.isEmpty())
            apply(m_lastAnswer, true);
        return;
    }
    for (const QString &path : m_pending.keys())
        forget(path);
    closeSession(false);
    m_declined = false;
    m_bound = pairs;
    m_lastAnswer.clear();
    m_asked = wanted;
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("session_handle_token"), sessionToken());
    // The earlier form of the interface (KDE Plasma 5.27) takes the
    // shortcuts here and nowhere else; the current one ignores them here.
    options.insert(QStringLiteral("shortcuts"), QVariant::fromValue(wanted));
    call(QStringLiteral("CreateSession"), {options}, expect(token, Step::CreateSession));
}

void PortalShortcutDesktop::bind()
{
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    call(QStringLiteral("BindShortcuts"),
         {QVariant::fromValue(QDBusObjectPath(m_session)), QVariant::fromValue(m_asked), QString(), options},
         expect(token, Step::BindShortcuts));
}

void PortalShortcutDesktop::list()
{
    const QString token = nextToken();
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    call(QStringLiteral("ListShortcuts"), {QVariant::fromValue(QDBusObjectPath(m_session)), options},
         expect(token, Step::ListShortcuts));
}

void PortalShortcutDesktop::onResponse(const QDBusMessage &message)
{
    const QString path = message.path();
    if (!m_pending.contains(path) || message.arguments().size() < 2)
        return;
    const Step step = m_pending.value(path);
    forget(path);
    const uint response = message.arguments().at(0).toUInt();
    const QVariantMap results = qdbus_cast<QVariantMap>(message.arguments().at(1));
    // 1: the user said no; 2: refused otherwise.
    if (response != 0) {
        decline();
        return;
    }
    const QList<PortalShortcut> answered = PortalShortcut::listFrom(results.value(QStringLiteral("shortcuts")));
    switch (step) {
    case Step::CreateSession:
        m_session = pathOf(results.value(QStringLiteral("session_handle")));
        if (m_session.isEmpty())
            decline();
        else if (!answered.isEmpty())
            // Bound with the session: a bind would only open the desktop's settings.
            answer(answered);
        else
            bind();
        break;
    case Step::BindShortcuts:
        if (results.contains(QStringLiteral("shortcuts")))
            answer(answered);
        else
            list();
        break;
    case Step::ListShortcuts:
        answer(answered);
        break;
    }
}

void PortalShortcutDesktop::answer(const QList<PortalShortcut> &bound)
{
    // Nothing bound of all that was asked is no answer a user gave key by
    // key: the desktop did not take the request (KDE Plasma 5.27 reads the
    // keys only when the session is made, and says yes to the rest).
    if (bound.isEmpty() && !m_asked.isEmpty()) {
        decline(Limitation::PortalIgnoredX11Only);
        return;
    }
    m_lastAnswer = bound;
    apply(bound, true);
}

void PortalShortcutDesktop::apply(const QList<PortalShortcut> &bound, bool complete)
{
    QHash<QString, QString> triggers;
    for (const PortalShortcut &shortcut : bound)
        triggers.insert(shortcut.id, shortcut.properties.value(QStringLiteral("trigger_description")).toString());
    for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
        const auto found = triggers.constFind(it.key());
        if (found != triggers.constEnd()) {
            QxtGlobalShortcutPrivate::settle(it.value().first, it.value().second, QxtGlobalShortcut::NotRefused,
                                             found.value());
        } else if (complete) {
            // Left out of what the desktop bound: it will never be activated.
            QxtGlobalShortcutPrivate::settle(it.value().first, it.value().second,
                                             QxtGlobalShortcut::RefusedByDesktop, QString());
        }
    }
}

void PortalShortcutDesktop::decline(Limitation why)
{
    if (m_declined)
        return;
    m_declined = true;
    if (m_fallback) {
        // The hand-over destroys this object: it waits until the call that
        // brought the refusal has returned.
        const Fallback fallback = m_fallback;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [fallback, why] {
                std::unique_ptr<ShortcutDesktop> next = fallback();
                next->setLimitation(why);
                QxtGlobalShortcutPrivate::fallBack(std::move(next));
            },
            Qt::QueuedConnection);
        return;
    }
    for (const Pair &pair : qAsConst(m_registrations))
        QxtGlobalShortcutPrivate::settle(pair.first, pair.second, QxtGlobalShortcut::RefusedByDesktop, QString());
}

void PortalShortcutDesktop::onActivated(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (m_session.isEmpty() || arguments.size() < 2 || pathOf(arguments.at(0)) != m_session)
        return;
    const auto found = m_bound.constFind(arguments.at(1).toString());
    if (found != m_bound.constEnd())
        QxtGlobalShortcutPrivate::activateShortcut(found.value().first, found.value().second);
}

void PortalShortcutDesktop::onShortcutsChanged(const QDBusMessage &message)
{
    const QVariantList arguments = message.arguments();
    if (m_session.isEmpty() || arguments.size() < 2 || pathOf(arguments.at(0)) != m_session)
        return;
    // The user changed a trigger in the desktop's settings; what is not
    // named here is as it was.
    apply(PortalShortcut::listFrom(arguments.at(1)), false);
}

void PortalShortcutDesktop::closeSession(bool wait)
{
    if (m_session.isEmpty())
        return;
    const QDBusMessage close = QDBusMessage::createMethodCall(kService, m_session, kSessionInterface,
                                                              QStringLiteral("Close"));
    m_session.clear();
    // At the end the program must not be gone before the message is.
    if (wait)
        bus().call(close, QDBus::Block, kCloseTimeoutMs);
    else
        bus().send(close);
}
