#ifndef INSTALLTESTZIP_H
#define INSTALLTESTZIP_H

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small stored (uncompressed) ZIP archives with any entry name and
// Unix file mode, including the names and links a real packer would refuse.
class InstallTestZip
{
public:
    InstallTestZip &file(const QByteArray &name, const QByteArray &data, quint32 mode = 0100644);
    InstallTestZip &dir(const QByteArray &name);
    InstallTestZip &symLink(const QByteArray &name, const QByteArray &target);

    QByteArray bytes() const;
    bool save(const QString &path) const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        quint32 mode;
    };
    QList<Entry> m_entries;
};

#endif
