#ifndef INSTALLARCHIVE_H
#define INSTALLARCHIVE_H

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

class QZipReader;

// A package file read as a ZIP archive.
class InstallArchive
{
public:
    explicit InstallArchive(const QString &path);
    ~InstallArchive();
    InstallArchive(const InstallArchive &) = delete;
    InstallArchive &operator=(const InstallArchive &) = delete;

    // The file could be read as an archive with at least one entry.
    bool isReadable() const;
    // No entry is a symbolic link and every entry lands below `directory`.
    bool entriesStayInside(const QString &directory) const;
    bool hasFile(const QString &name) const;
    QByteArray fileData(const QString &name) const;
    // Writes every entry below `directory`; stops at the first failure.
    bool extractTo(const QString &directory) const;

private:
    // Entry names as stored; the reader's own list drops leading dots and
    // slashes, which would hide "../" and absolute names.
    bool readStoredNames();

    QString m_path;
    QList<QByteArray> m_storedNames;
    bool m_namesRead = false;
    std::unique_ptr<QZipReader> m_zip;
};

#endif
