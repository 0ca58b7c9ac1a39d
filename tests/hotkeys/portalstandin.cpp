// A stand-in for the desktop's GlobalShortcuts portal on a private session
// bus. It answers the way the portal's documentation describes, checks the
// argument types it gets, and writes every call it receives to standard
// output as one JSON object a line. Lines on standard input make it emit
// signals: "activate <id>", "changed <id> <trigger text>".
//
//   portalstandin [--no-interface] [--answer-bind <code>] [--leave-out <id>]...
//                 [--trigger <id>=<text>]... [--bind-without-list]
//                 [--keys-at-session] [--bind-nothing]
//
// --keys-at-session answers as KDE Plasma 5.27 does: the shortcuts of a
// session are those CreateSession's options named, and BindShortcuts,
// whatever it asks, answers with them. --bind-nothing says yes to every
// bind and binds nothing.

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// The well-known name, object path and interface the client addresses.
const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kInterface = QStringLiteral("org.freedesktop.portal.GlobalShortcuts");

// One shortcut as the portal passes it, the D-Bus structure (sa{sv}) of an id and its properties.
struct Entry {
    QString id;
    QVariantMap properties;
};

// Marshalled as a structure, so QList<Entry> has the signature a(sa{sv}).
QDBusArgument &operator<<(QDBusArgument &argument, const Entry &entry)
{
    argument.beginStructure();
    argument << entry.id << entry.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Entry &entry)
{
    argument.beginStructure();
    argument >> entry.id >> entry.properties;
    argument.endStructure();
    return argument;
}

// Writes one compact JSON object per line and flushes at once, so a test reading the pipe sees
// each event as soon as it happens.
void report(const QJsonObject &line)
{
    std::fputs(QJsonDocument(line).toJson(QJsonDocument::Compact).constData(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace

Q_DECLARE_METATYPE(Entry)

class PortalStandIn : public QDBusVirtualObject
{
public:
    // Makes every GlobalShortcuts call and its version property fail as if absent.
    bool noInterface = false;
    // When non-zero, BindShortcuts responds with this code and no results.
    uint bindAnswer = 0;
    bool bindWithoutList = false;
    bool keysAtSession = false;
    bool bindNothing = false;
    // Ids skipped when binding, filled by --leave-out.
    QSet<QString> leftOut;
    // Trigger text per id that takes precedence over the preferred_trigger the client sends.
    QHash<QString, QString> triggers;

    QString introspect(const QString &path) const override
    {
        Q_UNUSED(path)
        return QString();
    }

    // Routing order: Properties.Get first, then Session.Close on whatever path it arrives at.
    // Everything else must be a GlobalShortcuts call on the portal's own path, or it gets
    // UnknownMethod.
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        const QString interface = message.interface();
        if (interface == QLatin1String("org.freedesktop.DBus.Properties") && message.member() == QLatin1String("Get"))
            return getProperty(message, connection);
        // Close works on any path registered under kPath; once removed, the session makes
        // BindShortcuts fail with NotFound.
        if (interface == QLatin1String("org.freedesktop.portal.Session") && message.member() == QLatin1String("Close")) {
            report({{"call", "Close"}, {"session", message.path()}});
            m_open.remove(message.path());
            connection.send(message.createReply());
            return true;
        }
        if (interface != kInterface || noInterface || message.path() != kPath) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                     QStringLiteral("no such method here")));
            return true;
        }
        if (message.member() == QLatin1String("CreateSession"))
            return createSession(message, connection);
        if (message.member() == QLatin1String("BindShortcuts"))
            return bindShortcuts(message, connection);
        if (message.member() == QLatin1String("ListShortcuts"))
            return listShortcuts(message, connection);
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"),
                                                 message.member()));
        return true;
    }

    // The verb and id are the first two space-separated fields. An unknown verb sends nothing but
    // is still reported as done.
    void command(const QString &line)
    {
        const QString verb = line.section(QLatin1Char(' '), 0, 0);
        const QString id = line.section(QLatin1Char(' '), 1, 1);
        if (verb == QLatin1String("activate")) {
            // The arguments are the last bound session, the id, a fixed timestamp of 1000 and
            // empty options.
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("Activated"));
            signal << QVariant::fromValue(QDBusObjectPath(m_boundSession)) << id << qulonglong(1000)
                   << QVariantMap();
            QDBusConnection::sessionBus().send(signal);
        } else if (verb == QLatin1String("changed")) {
            // Everything from the third field on is the trigger text, so "changed next Ctrl + N"
            // gives id "next" and text "Ctrl + N".
            const QString text = line.section(QLatin1Char(' '), 2);
            QList<Entry> changed{{id, {{QStringLiteral("description"), m_descriptions.value(id)},
                                       {QStringLiteral("trigger_description"), text}}}};
            // Updated so later ListShortcuts answers carry the new trigger.
            m_bound[id] = text;
            QDBusMessage signal = QDBusMessage::createSignal(kPath, kInterface, QStringLiteral("ShortcutsChanged"));
            signal << QVariant::fromValue(QDBusObjectPath(m_boundSession)) << QVariant::fromValue(changed);
            QDBusConnection::sessionBus().send(signal);
        }
        // Reported after the signal is sent, so the test can wait for this line before checking
        // the effect.
        report({{"done", line}});
    }

private:
    // A unique bus name such as ":1.42" becomes "1_42", the form used inside request and session
    // paths.
    static QString senderElement(const QDBusMessage &message)
    {
        QString sender = message.service();
        sender.remove(QLatin1Char(':'));
        sender.replace(QLatin1Char('.'), QLatin1Char('_'));
        return sender;
    }

    // For example kPath + "/request/1_42/tok" when the client's handle_token is "tok".
    static QString requestPath(const QDBusMessage &message, const QVariantMap &options)
    {
        return QStringLiteral("%1/request/%2/%3")
            .arg(kPath, senderElement(message), options.value(QStringLiteral("handle_token")).toString());
    }

    // The Response signal is sent 10 ms later, after the method's reply. The lambda captures by
    // value because it runs after this call returns.
    static void respond(const QString &path, uint code, const QVariantMap &results)
    {
        // After the method's own reply, as the portal does.
        QTimer::singleShot(10, [path, code, results] {
            QDBusMessage signal =
                QDBusMessage::createSignal(path, QStringLiteral("org.freedesktop.portal.Request"), QStringLiteral("Response"));
            signal << code << results;
            QDBusConnection::sessionBus().send(signal);
        });
    }

    // Returns true when it has already answered with an error, so the caller just returns.
    static bool refuseSignature(const QDBusMessage &message, const QDBusConnection &connection, const char *expected)
    {
        if (message.signature() == QLatin1String(expected))
            return false;
        report({{"call", message.member()}, {"badSignature", message.signature()}});
        connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                 QStringLiteral("wrong signature")));
        return true;
    }

    // Flattens the D-Bus options into JSON for the report line.
    static QJsonObject jsonOf(const QVariantMap &map)
    {
        QJsonObject object;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            object.insert(it.key(), QJsonValue::fromVariant(it.value()));
        return object;
    }

    bool getProperty(const QDBusMessage &message, const QDBusConnection &connection)
    {
        const QVariantList arguments = message.arguments();
        // Told, so that a client can tell when all it sent before has been seen.
        report({{"call", "Get"}, {"interface", arguments.value(0).toString()}});
        // Only the interface's "version" property exists, and its value is 1.
        if (!noInterface && arguments.value(0).toString() == kInterface
            && arguments.value(1).toString() == QLatin1String("version")) {
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(uint(1)))));
        } else {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownInterface"),
                                                     arguments.value(0).toString()));
        }
        return true;
    }

    bool createSession(const QDBusMessage &message, const QDBusConnection &connection)
    {
        if (refuseSignature(message, connection, "a{sv}"))
            return true;
        const QVariantMap options = qdbus_cast<QVariantMap>(message.arguments().at(0));
        const QString request = requestPath(message, options);
        const QString session = QStringLiteral("%1/session/%2/%3")
                                    .arg(kPath, senderElement(message),
                                         options.value(QStringLiteral("session_handle_token")).toString());
        // Stays empty when the options name no shortcuts.
        QList<Entry> given;
        const QVariant shortcuts = options.value(QStringLiteral("shortcuts"));
        // The list arrives as an undecoded QDBusArgument, so its signature is checked before it is
        // read into Entry values.
        if (shortcuts.userType() == qMetaTypeId<QDBusArgument>()) {
            const QDBusArgument argument = shortcuts.value<QDBusArgument>();
            if (argument.currentSignature() != QLatin1String("a(sa{sv})")) {
                report({{"call", "CreateSession"}, {"badSignature", argument.currentSignature()}});
                connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"),
                                                         QStringLiteral("wrong shortcuts type")));
                return true;
            }
            argument >> given;
        }
        QJsonArray ids;
        for (const Entry &entry : qAsConst(given))
            ids.append(entry.id);
        // The full list is left out of the options because the report gives its ids separately.
        QVariantMap reported = options;
        reported.remove(QStringLiteral("shortcuts"));
        report({{"call", "CreateSession"}, {"options", jsonOf(reported)}, {"shortcuts", ids}, {"request", request},
                {"session", session}});
        m_open.insert(session);
        // Kept for --keys-at-session, where BindShortcuts binds these instead of what it was
        // asked.
        m_sessionShortcuts.insert(session, given);
        // The reply carries the request path; the Response on that path follows via respond.
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // The documented type of the handle here is a string.
        respond(request, 0, {{QStringLiteral("session_handle"), session}});
        return true;
    }

    bool bindShortcuts(const QDBusMessage &message, const QDBusConnection &connection)
    {
        if (refuseSignature(message, connection, "oa(sa{sv})sa{sv}"))
            return true;
        const QVariantList arguments = message.arguments();
        const QString session = arguments.at(0).value<QDBusObjectPath>().path();
        QList<Entry> asked;
        arguments.at(1).value<QDBusArgument>() >> asked;
        // The client's own list is kept for the report, even when keysAtSession replaces what gets
        // bound.
        const QList<Entry> requested = asked;
        if (keysAtSession)
            asked = m_sessionShortcuts.value(session);
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(3));
        QJsonArray shortcuts;
        for (const Entry &entry : requested)
            shortcuts.append(QJsonObject{{"id", entry.id}, {"properties", jsonOf(entry.properties)}});
        const QString request = requestPath(message, options);
        report({{"call", "BindShortcuts"}, {"session", session}, {"shortcuts", shortcuts},
                {"parentWindow", arguments.at(2).toString()}, {"options", jsonOf(options)}, {"request", request}});
        // Checked after reporting, so a bind on an unknown or closed session is still logged.
        if (!m_open.contains(session)) {
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), session));
            return true;
        }
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        // A non-zero code responds without results and leaves the earlier bindings as they were.
        if (bindAnswer != 0) {
            respond(request, bindAnswer, {});
            return true;
        }
        // Succeeds with an empty list and touches neither m_bound nor m_boundSession.
        if (bindNothing) {
            respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(QList<Entry>())}});
            return true;
        }
        // Each successful bind replaces all earlier bindings, and Activated signals go to this
        // session.
        m_boundSession = session;
        m_bound.clear();
        for (const Entry &entry : qAsConst(asked)) {
            if (leftOut.contains(entry.id))
                continue;
            const QString preferred = entry.properties.value(QStringLiteral("preferred_trigger")).toString();
            // Without a --trigger override, the preferred trigger is spaced out, so "CTRL+K"
            // becomes "CTRL + K"; the copy is needed because replace changes the string it is
            // called on.
            m_bound.insert(entry.id, triggers.value(entry.id, QString(preferred).replace('+', " + ")));
            m_descriptions.insert(entry.id, entry.properties.value(QStringLiteral("description")).toString());
        }
        QVariantMap results;
        // With --bind-without-list, the response succeeds but has an empty results map.
        if (!bindWithoutList)
            results.insert(QStringLiteral("shortcuts"), QVariant::fromValue(boundList()));
        respond(request, 0, results);
        return true;
    }

    bool listShortcuts(const QDBusMessage &message, const QDBusConnection &connection)
    {
        if (refuseSignature(message, connection, "oa{sv}"))
            return true;
        const QVariantList arguments = message.arguments();
        const QVariantMap options = qdbus_cast<QVariantMap>(arguments.at(1));
        const QString request = requestPath(message, options);
        report({{"call", "ListShortcuts"}, {"session", arguments.at(0).value<QDBusObjectPath>().path()},
                {"request", request}});
        connection.send(message.createReply(QVariant::fromValue(QDBusObjectPath(request))));
        respond(request, 0, {{QStringLiteral("shortcuts"), QVariant::fromValue(boundList())}});
        return true;
    }

    // Built in id order, as m_bound is a QMap.
    QList<Entry> boundList() const
    {
        QList<Entry> list;
        for (auto it = m_bound.cbegin(); it != m_bound.cend(); ++it) {
            list.append({it.key(), {{QStringLiteral("description"), m_descriptions.value(it.key())},
                                    {QStringLiteral("trigger_description"), it.value()}}});
        }
        return list;
    }

    // Sessions created and not yet closed.
    QSet<QString> m_open;
    // The shortcuts each session's CreateSession named.
    QHash<QString, QList<Entry>> m_sessionShortcuts;
    // The session of the last successful bind, used as the path argument of emitted signals.
    QString m_boundSession;
    // Bound id to trigger text.
    QMap<QString, QString> m_bound;
    // Description per id, kept across binds so "changed" signals can repeat it.
    QHash<QString, QString> m_descriptions;
};

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    // Registered so QVariant::fromValue(QList<Entry>) goes onto the bus as a(sa{sv}).
    qDBusRegisterMetaType<Entry>();
    qDBusRegisterMetaType<QList<Entry>>();

    PortalStandIn portal;
    const QStringList arguments = app.arguments();
    // Unknown arguments are ignored, and an option that needs a value is ignored when it comes
    // last.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &argument = arguments.at(i);
        if (argument == QLatin1String("--no-interface"))
            portal.noInterface = true;
        else if (argument == QLatin1String("--bind-without-list"))
            portal.bindWithoutList = true;
        else if (argument == QLatin1String("--keys-at-session"))
            portal.keysAtSession = true;
        else if (argument == QLatin1String("--bind-nothing"))
            portal.bindNothing = true;
        else if (argument == QLatin1String("--answer-bind") && i + 1 < arguments.size())
            portal.bindAnswer = arguments.at(++i).toUInt();
        else if (argument == QLatin1String("--leave-out") && i + 1 < arguments.size())
            portal.leftOut.insert(arguments.at(++i));
        else if (argument == QLatin1String("--trigger") && i + 1 < arguments.size()) {
            const QString pair = arguments.at(++i);
            // Split at the first '=', with the rest, including any further '=', as the text.
            portal.triggers.insert(pair.section(QLatin1Char('='), 0, 0), pair.section(QLatin1Char('='), 1));
        }
    }

    QDBusConnection bus = QDBusConnection::sessionBus();
    // SubPath makes request and session paths below kPath reach handleMessage, which Session.Close
    // needs.
    if (!bus.registerVirtualObject(kPath, &portal, QDBusConnection::SubPath) || !bus.registerService(kService)) {
        std::fprintf(stderr, "portalstandin: cannot serve on the bus\n");
        return 1;
    }

    // Read unbuffered: several lines may come in one go.
    QByteArray pending;
    QSocketNotifier notifier(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        char buffer[4096];
        // A read on the raw descriptor, so bytes the notifier signalled are not held back in a
        // stdio buffer.
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            // The test is gone.
            notifier.setEnabled(false);
            app.quit();
            return;
        }
        pending.append(buffer, int(got));
        int end;
        // Only complete lines are handled; a partial line waits in pending for the next read.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(end);
            pending.remove(0, end + 1);
            portal.command(QString::fromUtf8(line).trimmed());
        }
    });
    // Sent once the service is registered, so the test can wait for it before making calls.
    report({{"ready", true}});
    return app.exec();
}
