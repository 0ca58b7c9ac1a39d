#ifndef INSTALLMANIFEST_H
#define INSTALLMANIFEST_H

#include <QByteArray>
#include <QList>
#include <QString>

// The manifest "install_list" of a package: what to copy and what to remove.
class InstallManifest
{
public:
    struct Entry
    {
        QString source; // relative to the extract directory
        QString target; // relative to the program directory
    };

    static InstallManifest parse(const QByteArray &text);

    const QList<Entry> &copies() const { return m_copies; }
    const QList<Entry> &removals() const { return m_removals; }

private:
    static Entry entryOf(const QString &text);

    QList<Entry> m_copies;
    QList<Entry> m_removals;
};

#endif
