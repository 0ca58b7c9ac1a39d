#include "installzipdirectory.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr int kEndSize = 22;
constexpr int kEntrySize = 46;
constexpr int kLocalSize = 30;
constexpr qint64 kLongestComment = 0xFFFF;
constexpr quint16 kEncrypted = 0x0001;

quint16 le16(const QByteArray &data, qint64 at)
{
    return static_cast<quint16>(static_cast<quint8>(data.at(int(at))) | static_cast<quint8>(data.at(int(at) + 1)) << 8);
}

quint32 le32(const QByteArray &data, qint64 at)
{
    return static_cast<quint32>(le16(data, at)) | static_cast<quint32>(le16(data, at + 2)) << 16;
}

QByteArray readAt(QFile &file, qint64 offset, qint64 size)
{
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset))
        return QByteArray();
    return file.read(size);
}

} // namespace

bool InstallZipDirectory::fail(const char *reason)
{
    m_entries.clear();
    m_error = QCoreApplication::translate("InstallZipDirectory", reason);
    return false;
}

bool InstallZipDirectory::read(const QString &path, qint64 unpackedLimit)
{
    m_entries.clear();
    m_error.clear();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "无法打开安装包"));
    const qint64 fileSize = file.size();
    if (fileSize < kEndSize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包不是 ZIP 文件"));
    if (fileSize > kLargestSize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包过大"));

    // The end record is the last one in the file, followed only by its comment.
    const qint64 tailStart = qMax<qint64>(0, fileSize - kEndSize - kLongestComment);
    const QByteArray tail = readAt(file, tailStart, fileSize - tailStart);
    qint64 end = tail.size() - kEndSize;
    while (end >= 0 && !(le32(tail, end) == kEndOfDirectory && end + kEndSize + le16(tail, end + 20) == tail.size()))
        --end;
    if (end < 0)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包不是 ZIP 文件"));
    const qint64 endOffset = tailStart + end;
    const quint16 disk = le16(tail, end + 4);
    const quint16 directoryDisk = le16(tail, end + 6);
    const quint16 countOnDisk = le16(tail, end + 8);
    const quint16 count = le16(tail, end + 10);
    const qint64 directorySize = le32(tail, end + 12);
    const qint64 directoryOffset = le32(tail, end + 16);
    if (disk != 0 || directoryDisk != 0 || countOnDisk != count || count == 0)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
    if (directoryOffset + directorySize > endOffset)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录超出了文件末尾"));

    const QByteArray directory = readAt(file, directoryOffset, directorySize);
    if (directory.size() != directorySize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "无法读取安装包的目录"));
    qint64 unpacked = 0;
    qint64 at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + kEntrySize > directorySize || le32(directory, at) != kDirectoryEntry)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
        const quint16 flags = le16(directory, at + 8);
        const qint64 packedSize = le32(directory, at + 20);
        const qint64 size = le32(directory, at + 24);
        const int nameSize = le16(directory, at + 28);
        const qint64 next = at + kEntrySize + nameSize + le16(directory, at + 30) + le16(directory, at + 32);
        const quint16 startDisk = le16(directory, at + 34);
        const qint64 localOffset = le32(directory, at + 42);
        if (next > directorySize || startDisk != 0)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
        if (flags & kEncrypted)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包含有加密的文件"));
        if (packedSize > kLargestSize || size > kLargestSize || packedSize > fileSize)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包中文件的大小无效"));

        // The entry's data lies between its local header and the directory.
        const QByteArray local = readAt(file, localOffset, kLocalSize);
        if (localOffset + kLocalSize > directoryOffset || local.size() != kLocalSize
            || le32(local, 0) != kLocalHeader)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录指向文件之外"));
        const qint64 dataOffset = localOffset + kLocalSize + le16(local, 26) + le16(local, 28);
        if (dataOffset + packedSize > directoryOffset)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包中文件的大小无效"));

        unpacked += size;
        if (unpacked > unpackedLimit)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包解压后过大"));
        m_entries.append({directory.mid(int(at + kEntrySize), nameSize), packedSize, size});
        at = next;
    }
    if (at != directorySize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
    return true;
}
