#include "installarchive.h"
#include "installpath.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <private/qzipreader_p.h>

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr int kEndSize = 22;
constexpr int kEntrySize = 46;
constexpr qint64 kLongestComment = 0xFFFF;

quint16 le16(const QByteArray &data, int at)
{
    return static_cast<quint16>(static_cast<quint8>(data.at(at)) | static_cast<quint8>(data.at(at + 1)) << 8);
}

quint32 le32(const QByteArray &data, int at)
{
    return static_cast<quint32>(le16(data, at)) | static_cast<quint32>(le16(data, at + 2)) << 16;
}

} // namespace

InstallArchive::InstallArchive(const QString &path)
    : m_path(path)
    , m_zip(std::make_unique<QZipReader>(path))
{
    m_namesRead = readStoredNames();
}

bool InstallArchive::readStoredNames()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const qint64 tailStart = qMax<qint64>(0, file.size() - kEndSize - kLongestComment);
    if (!file.seek(tailStart))
        return false;
    const QByteArray tail = file.readAll();
    int end = tail.size() - kEndSize;
    while (end >= 0 && le32(tail, end) != kEndOfDirectory)
        --end;
    if (end < 0)
        return false;
    const quint16 count = le16(tail, end + 10);
    const quint32 size = le32(tail, end + 12);
    const quint32 offset = le32(tail, end + 16);
    if (!file.seek(offset))
        return false;
    const QByteArray directory = file.read(size);
    if (directory.size() != static_cast<int>(size))
        return false;
    int at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + kEntrySize > directory.size() || le32(directory, at) != kDirectoryEntry)
            return false;
        const int nameSize = le16(directory, at + 28);
        const int next = at + kEntrySize + nameSize + le16(directory, at + 30) + le16(directory, at + 32);
        if (next > directory.size())
            return false;
        m_storedNames.append(directory.mid(at + kEntrySize, nameSize));
        at = next;
    }
    return true;
}

InstallArchive::~InstallArchive() = default;

bool InstallArchive::isReadable() const
{
    return m_namesRead && m_zip->isReadable() && m_zip->count() > 0
           && m_zip->count() == m_storedNames.size() && m_zip->status() == QZipReader::NoError;
}

bool InstallArchive::entriesStayInside(const QString &directory) const
{
    for (const QByteArray &name : m_storedNames) {
        if (!InstallPath::isPlainRelative(QString::fromUtf8(name)))
            return false;
    }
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
