#include "installarchive.h"
#include "installpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <private/qzipreader_p.h>

InstallArchive::InstallArchive(const QString &path)
    : m_zip(std::make_unique<QZipReader>(path))
{
}

InstallArchive::~InstallArchive() = default;

bool InstallArchive::isReadable() const
{
    return m_zip->isReadable() && m_zip->count() > 0 && m_zip->status() == QZipReader::NoError;
}

bool InstallArchive::entriesStayInside(const QString &directory) const
{
    const auto entries = m_zip->fileInfoList();
    for (const QZipReader::FileInfo &entry : entries) {
        if (entry.isSymLink || !entry.isValid())
            return false;
        if (!InstallPath::staysInside(directory, entry.filePath))
            return false;
    }
    return true;
}

bool InstallArchive::hasFile(const QString &name) const
{
    const auto entries = m_zip->fileInfoList();
    for (const QZipReader::FileInfo &entry : entries) {
        if (entry.isFile && entry.filePath == name)
            return true;
    }
    return false;
}

QByteArray InstallArchive::fileData(const QString &name) const
{
    return m_zip->fileData(name);
}

bool InstallArchive::extractTo(const QString &directory) const
{
    const QDir base(directory);
    const auto entries = m_zip->fileInfoList();
    for (const QZipReader::FileInfo &entry : entries) {
        const QString path = base.filePath(entry.filePath);
        if (entry.isDir) {
            if (!base.mkpath(entry.filePath))
                return false;
            continue;
        }
        if (!base.mkpath(QFileInfo(path).path()))
            return false;
        const QByteArray data = m_zip->fileData(entry.filePath);
        if (data.size() != entry.size)
            return false;
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size())
            return false;
        file.close();
        // archives made without owner permissions would leave unreadable files
        if (!file.setPermissions(entry.permissions | QFile::ReadOwner | QFile::WriteOwner))
            return false;
    }
    return true;
}
