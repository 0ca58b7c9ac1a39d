#ifndef INSTALLARCHIVE_H
#define INSTALLARCHIVE_H

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <functional>

struct archive;
struct archive_entry;

// A package file read as a ZIP archive. Nothing is trusted before check()
// has read the whole package: its directory must fit the file, every entry
// must be a plain file or directory whose name stays below the extract
// directory, and all data must unpack, within its declared size and within
// the limit for the whole package, to its checksum.
class InstallArchive
{
public:
    static constexpr qint64 kDefaultUnpackedLimit = qint64(1) << 30;

    explicit InstallArchive(const QString &path, qint64 unpackedLimit = kDefaultUnpackedLimit);

    // Reads everything once without writing anything.
    bool check(const QString &extractDir);
    // The package holds a file (not a directory) of this name; after check().
    bool hasFile(const QString &name) const;
    QByteArray fileData(const QString &name);
    // Writes every entry below `directory`, files 0644, or 0755 when the
    // entry marks them executable, directories 0755.
    bool extractTo(const QString &directory);

    QString errorString() const { return m_error; }
    // The bytes all files unpack to; after check().
    qint64 unpackedSize() const { return m_checked ? m_checkedSize : 0; }

private:
    // Called for each entry that passed the checks, with its name, whether
    // it is a directory, and whether it is marked executable.
    using Visitor = std::function<bool(archive *, archive_entry *, const QString &, bool, bool)>;
    bool forEachEntry(const QString &extractDir, const Visitor &visit);
    using Sink = std::function<bool(const void *, size_t, qint64)>;
    bool readData(archive *reader, qint64 declared, const Sink &sink);
    bool fail(const char *reason);
    bool failWith(const char *reason, archive *reader);

    QString m_path;
    qint64 m_unpackedLimit;
    qint64 m_unpacked = 0;
    qint64 m_checkedSize = 0;
    QStringList m_files;
    bool m_checked = false;
    QString m_error;
};

#endif
