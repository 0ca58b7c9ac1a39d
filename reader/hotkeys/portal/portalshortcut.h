#ifndef PORTALSHORTCUT_H
#define PORTALSHORTCUT_H

#include <QDBusArgument>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>

// One entry of the portal's shortcut lists, D-Bus type (sa{sv}): the id
// this program gives the shortcut and what either side says about it.
struct PortalShortcut {
    QString id;
    QVariantMap properties;

    // Makes the type and its list known to Qt D-Bus; call before the first
    // call that carries one.
    static void registerTypes();
    // The list inside a variant of a portal answer; empty for anything else.
    static QList<PortalShortcut> listFrom(const QVariant &value);
};

QDBusArgument &operator<<(QDBusArgument &argument, const PortalShortcut &shortcut);
const QDBusArgument &operator>>(const QDBusArgument &argument, PortalShortcut &shortcut);

Q_DECLARE_METATYPE(PortalShortcut)

#endif
