#ifndef INSTALLARCHIVE_H
#define INSTALLARCHIVE_H

#include <QByteArray>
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
    std::unique_ptr<QZipReader> m_zip;
};

#endif
