/*
 * Finds the ZIP end record by scanning back from the file's end, takes the directory's count, size
 * and offset from it or from a ZIP64 end record, then walks each directory entry and widens its
 * escaped fields from its ZIP64 extra field. Every entry's local header and data must lie before
 * the directory, and the declared unpacked sizes are summed against the caller's limit. Any
 * failure goes through fail(), so entries() holds either the whole list or nothing. Every file
 * read goes through readAt, which refuses ranges outside the file.
 */
#include "installzipdirectory.h"

#include <QCoreApplication>
#include <QFile>

namespace {

constexpr quint32 kEndOfDirectory = 0x06054b50;
constexpr quint32 kDirectoryEntry = 0x02014b50;
constexpr quint32 kLocalHeader = 0x04034b50;
constexpr quint32 kZip64End = 0x06064b50;
constexpr quint32 kZip64Locator = 0x07064b50;
constexpr int kZip64EndSize = 56;
constexpr int kZip64LocatorSize = 20;
constexpr quint16 kZip64Extra = 0x0001;
constexpr quint32 kEscaped32 = 0xFFFFFFFFu;
constexpr quint16 kEscaped16 = 0xFFFFu;
constexpr int kEndSize = 22;
constexpr int kEntrySize = 46;
constexpr int kLocalSize = 30;
constexpr qint64 kLongestComment = 0xFFFF;
constexpr quint16 kEncrypted = 0x0001;

// Little-endian: bytes 0x34 then 0x12 give 0x1234. Callers keep `at + 1` inside `data`.
quint16 le16(const QByteArray &data, qint64 at)
{
    return static_cast<quint16>(static_cast<quint8>(data.at(int(at))) | static_cast<quint8>(data.at(int(at) + 1)) << 8);
}

quint32 le32(const QByteArray &data, qint64 at)
{
    return static_cast<quint32>(le16(data, at)) | static_cast<quint32>(le16(data, at + 2)) << 16;
}

quint64 le64(const QByteArray &data, qint64 at)
{
    return static_cast<quint64>(le32(data, at)) | static_cast<quint64>(le32(data, at + 4)) << 32;
}

// A 64-bit field read as a size or offset; anything past 2^62 is a lie.
qint64 size64(const QByteArray &data, qint64 at)
{
    const quint64 value = le64(data, at);
    // Capping at 2^62 keeps sums such as offset plus size from overflowing qint64, and the -1 is
    // refused later by the callers' sign checks.
    return value > (quint64(1) << 62) ? -1 : qint64(value);
}

QByteArray readAt(QFile &file, qint64 offset, qint64 size)
{
    // An empty array means the range leaves the file or the seek failed; callers compare the
    // returned size with the size they asked for, since read may return fewer bytes.
    if (offset < 0 || size < 0 || offset + size > file.size() || !file.seek(offset))
        return QByteArray();
    return file.read(size);
}

} // namespace

bool InstallZipDirectory::fail(const char *reason)
{
    // Emptied here so that a failed read never leaves a partial list behind; the reason is
    // translated in the class's own context.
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
    // Too short to hold even an end record without a comment.
    if (fileSize < kEndSize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包不是 ZIP 文件"));
    if (fileSize > kLargestSize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包过大"));

    // The end record is the last one in the file, followed only by its comment.
    const qint64 tailStart = qMax<qint64>(0, fileSize - kEndSize - kLongestComment);
    // The tail holds at most an end record plus the longest comment; for a 100-byte file tailStart
    // is 0 and the whole file is searched.
    const QByteArray tail = readAt(file, tailStart, fileSize - tailStart);
    qint64 end = tail.size() - kEndSize;
    // A signature counts only where its comment length, at offset 20, reaches exactly to the end
    // of the file, so a match inside a comment or inside data is skipped.
    while (end >= 0 && !(le32(tail, end) == kEndOfDirectory && end + kEndSize + le16(tail, end + 20) == tail.size()))
        --end;
    if (end < 0)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包不是 ZIP 文件"));
    const qint64 endOffset = tailStart + end;
    m_endOffset = endOffset;
    qint64 disk = le16(tail, end + 4);
    qint64 directoryDisk = le16(tail, end + 6);
    qint64 countOnDisk = le16(tail, end + 8);
    qint64 count = le16(tail, end + 10);
    qint64 directorySize = le32(tail, end + 12);
    qint64 directoryOffset = le32(tail, end + 16);
    // The directory ends where the record after it begins: the end record,
    // or a ZIP64 end record before it that holds the wider fields.
    qint64 directoryEnd = endOffset;
    // The locator must sit right before the end record; when endOffset is under 20, readAt gets a
    // negative offset and returns nothing, so no ZIP64 is assumed.
    const QByteArray locator = readAt(file, endOffset - kZip64LocatorSize, kZip64LocatorSize);
    if (locator.size() == kZip64LocatorSize && le32(locator, 0) == kZip64Locator) {
        const qint64 zip64Offset = size64(locator, 8);
        const QByteArray zip64 = readAt(file, zip64Offset, kZip64EndSize);
        // The ZIP64 record must end before the locator starts, and the locator's disk field must
        // be 0.
        if (zip64Offset < 0 || zip64.size() != kZip64EndSize || le32(zip64, 0) != kZip64End
            || zip64Offset + kZip64EndSize > endOffset - kZip64LocatorSize || le32(locator, 4) != 0)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的 ZIP64 目录记录无效"));
        disk = le32(zip64, 16);
        directoryDisk = le32(zip64, 20);
        countOnDisk = size64(zip64, 24);
        count = size64(zip64, 32);
        directorySize = size64(zip64, 40);
        directoryOffset = size64(zip64, 48);
        directoryEnd = zip64Offset;
    } else if (count == kEscaped16 || directorySize == kEscaped32 || directoryOffset == kEscaped32) {
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的 ZIP64 目录记录无效"));
    }
    // Only a single-disk archive with at least one entry passes; a -1 from size64 is caught here
    // too.
    if (disk != 0 || directoryDisk != 0 || countOnDisk != count || count <= 0 || directorySize < 0
        || directoryOffset < 0)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
    if (directoryOffset + directorySize > directoryEnd)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录超出了文件末尾"));

    const QByteArray directory = readAt(file, directoryOffset, directorySize);
    if (directory.size() != directorySize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "无法读取安装包的目录"));
    qint64 unpacked = 0;
    qint64 at = 0;
    for (qint64 i = 0; i < count; ++i) {
        if (at + kEntrySize > directorySize || le32(directory, at) != kDirectoryEntry)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
        const quint16 flags = le16(directory, at + 8);
        qint64 packedSize = le32(directory, at + 20);
        qint64 size = le32(directory, at + 24);
        const int nameSize = le16(directory, at + 28);
        const int extraSize = le16(directory, at + 30);
        // An entry spans the fixed 46 bytes plus its name, extra field and comment, whose length
        // is at offset 32.
        const qint64 next = at + kEntrySize + nameSize + extraSize + le16(directory, at + 32);
        qint64 startDisk = le16(directory, at + 34);
        qint64 localOffset = le32(directory, at + 42);
        if (next > directorySize)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
        if (size == kEscaped32 || packedSize == kEscaped32 || localOffset == kEscaped32 || startDisk == kEscaped16) {
            // The real values stand in the ZIP64 extra field, in this
            // order, each only when its short field is escaped.
            const QByteArray extra = directory.mid(int(at + kEntrySize + nameSize), extraSize);
            qint64 field = -1;
            // Each extra block is a 4-byte header followed by its data; the walk stops once fewer
            // than 4 bytes remain.
            for (qint64 e = 0; e + 4 <= extra.size(); e += 4 + le16(extra, e + 2)) {
                if (le16(extra, e) == kZip64Extra) {
                    field = e;
                    break;
                }
            }
            if (field < 0)
                return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的 ZIP64 目录记录无效"));
            // A length field that lies may put fieldEnd past the extra data; take() checks both
            // bounds.
            const qint64 fieldEnd = field + 4 + le16(extra, field + 2);
            qint64 read = field + 4;
            // Reads the next value of the field; it fails when the value would run past the field
            // or the extra data, or when size64 returned -1.
            const auto take = [&](qint64 *value, int width) {
                if (read + width > fieldEnd || fieldEnd > extra.size())
                    return false;
                *value = width == 8 ? size64(extra, read) : qint64(le32(extra, read));
                read += width;
                return *value >= 0;
            };
            // When only localOffset is escaped, the first 8 bytes of the field are the offset,
            // since unescaped fields take no room.
            if ((size == kEscaped32 && !take(&size, 8)) || (packedSize == kEscaped32 && !take(&packedSize, 8))
                || (localOffset == kEscaped32 && !take(&localOffset, 8))
                || (startDisk == kEscaped16 && !take(&startDisk, 4)))
                return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的 ZIP64 目录记录无效"));
        }
        if (startDisk != 0)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
        if (flags & kEncrypted)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包含有加密的文件"));
        // A packed size larger than the whole file cannot be real.
        if (packedSize > kLargestSize || size > kLargestSize || packedSize > fileSize)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包中文件的大小无效"));

        // The entry's data lies between its local header and the directory.
        const QByteArray local = readAt(file, localOffset, kLocalSize);
        // The header must also start before the directory and carry the local header signature.
        if (localOffset + kLocalSize > directoryOffset || local.size() != kLocalSize
            || le32(local, 0) != kLocalHeader)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录指向文件之外"));
        // The local name and extra lengths, at offsets 26 and 28, may differ from the directory's,
        // so the data offset is taken from the local header.
        const qint64 dataOffset = localOffset + kLocalSize + le16(local, 26) + le16(local, 28);
        if (dataOffset + packedSize > directoryOffset)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包中文件的大小无效"));

        unpacked += size;
        // With a limit of 100, entries of 60 and 50 fail on the second at 110; each size is at
        // most kLargestSize, so the sum stops growing soon after it passes the limit.
        if (unpacked > unpackedLimit)
            return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包解压后过大"));
        // The name is kept as raw bytes; nothing here decodes it.
        m_entries.append({directory.mid(int(at + kEntrySize), nameSize), packedSize, size});
        at = next;
    }
    // The entries must fill the directory exactly; bytes left over mean the count and the size
    // disagree.
    if (at != directorySize)
        return fail(QT_TRANSLATE_NOOP("InstallZipDirectory", "安装包的目录无效"));
    return true;
}
