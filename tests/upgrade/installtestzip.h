#ifndef INSTALLTESTZIP_H
#define INSTALLTESTZIP_H

#include <QByteArray>
#include <QList>
#include <QString>

// Writes small ZIP archives with any entry name and Unix file mode,
// including the names and links a real packer would refuse, entries made
// on a FAT host (no Unix mode at all), and deflated entries whose headers
// may claim a size other than the one their data inflates to.
class InstallTestZip
{
public:
    InstallTestZip &file(const QByteArray &name, const QByteArray &data, quint32 mode = 0100644);
    InstallTestZip &fatFile(const QByteArray &name, const QByteArray &data);
    InstallTestZip &dir(const QByteArray &name);
    InstallTestZip &symLink(const QByteArray &name, const QByteArray &target);
    // Deflated; both headers give `claimedSize` as the unpacked size when
    // it is not negative.
    InstallTestZip &deflated(const QByteArray &name, const QByteArray &data, qint64 claimedSize = -1);
    // The archive's comment, after the end record (at most 65535 bytes).
    InstallTestZip &comment(const QByteArray &text);

    QByteArray bytes() const;
    bool save(const QString &path) const;

private:
    struct Entry
    {
        QByteArray name;
        QByteArray data;
        quint32 mode;
        bool fatHost;
        bool deflate;
        qint64 claimedSize;
    };
    QList<Entry> m_entries;
    QByteArray m_comment;
};

#endif
