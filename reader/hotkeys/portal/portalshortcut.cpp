/*
 * Marshals PortalShortcut as a D-Bus structure of id and property map, and registers the type and
 * its list with Qt D-Bus. listFrom takes either a raw argument of signature a(sa{sv}) or an
 * already converted list.
 */
#include "portalshortcut.h"

#include <QDBusMetaType>

void PortalShortcut::registerTypes()
{
    qDBusRegisterMetaType<PortalShortcut>();
    qDBusRegisterMetaType<QList<PortalShortcut>>();
}

QList<PortalShortcut> PortalShortcut::listFrom(const QVariant &value)
{
    QList<PortalShortcut> list;
    if (value.userType() == qMetaTypeId<QDBusArgument>()) {
        const QDBusArgument argument = value.value<QDBusArgument>();
        // A raw argument with any other signature is left unread, so the result stays an empty
        // list.
        if (argument.currentSignature() == QLatin1String("a(sa{sv})"))
            argument >> list;
    } else if (value.userType() == qMetaTypeId<QList<PortalShortcut>>()) {
        list = value.value<QList<PortalShortcut>>();
    }
    return list;
}

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument << shortcut.id << shortcut.properties;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut)
{
    argument.beginStructure();
    argument >> shortcut.id >> shortcut.properties;
    argument.endStructure();
    return argument;
}
