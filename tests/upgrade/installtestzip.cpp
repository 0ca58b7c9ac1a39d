/*
 * Builds a ZIP archive in memory from entries that the builder methods append in order. bytes()
 * writes each entry's local header and data into one buffer and its central directory record into
 * another, then adds the end record and the comment; save() writes that result to a file.
 */
#include "installtestzip.h"

#include <QDataStream>
#include <QFile>

namespace {

quint32 crc32(const QByteArray &data)
{
    quint32 crc = 0xFFFFFFFFu;
    for (const char byte : data) {
        crc ^= static_cast<quint8>(byte);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// qCompress gives a four-byte length and a zlib stream: a two-byte header,
// the raw deflate data a ZIP entry holds, and a four-byte checksum.
QByteArray rawDeflate(const QByteArray &data)
{
    const QByteArray zlib = qCompress(data, 9);
    // For an N-byte result this keeps the N-10 bytes from offset 6 up to the last four.
    return zlib.mid(4 + 2, zlib.size() - 4 - 2 - 4);
}

constexpr quint16 kMadeByUnix = (3 << 8) | 20;
constexpr quint16 kMadeByFat = (0 << 8) | 20;
constexpr quint32 kFatArchiveBit = 0x20;
constexpr quint16 kNeeded = 20;
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kStored = 0;
constexpr quint16 kDeflated = 8;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01

} // namespace

InstallTestZip &InstallTestZip::file(const QByteArray &name, const QByteArray &data, quint32 mode)
{
    m_entries.append({name, data, mode, false, false, -1});
    return *this;
}

InstallTestZip &InstallTestZip::fatFile(const QByteArray &name, const QByteArray &data)
{
    m_entries.append({name, data, 0, true, false, -1});
    return *this;
}

InstallTestZip &InstallTestZip::dir(const QByteArray &name)
{
    // A name gains its trailing slash if it lacks one, e.g. a becomes a/.
    m_entries.append({name.endsWith('/') ? name : name + '/', QByteArray(), 040755, false, false, -1});
    return *this;
}

InstallTestZip &InstallTestZip::symLink(const QByteArray &name, const QByteArray &target)
{
    // The link target is stored as the entry's data.
    m_entries.append({name, target, 0120777, false, false, -1});
    return *this;
}

InstallTestZip &InstallTestZip::deflated(const QByteArray &name, const QByteArray &data, qint64 claimedSize)
{
    m_entries.append({name, data, 0100644, false, true, claimedSize});
    return *this;
}

InstallTestZip &InstallTestZip::comment(const QByteArray &text)
{
    m_comment = text;
    return *this;
}

QByteArray InstallTestZip::bytes() const
{
    QByteArray local;
    QByteArray central;
    QDataStream out(&local, QIODevice::WriteOnly);
    QDataStream dirOut(&central, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::LittleEndian);
    dirOut.setByteOrder(QDataStream::LittleEndian);
    for (const Entry &entry : m_entries) {
        // Where this local header begins; the central record must point back to it.
        const quint32 offset = static_cast<quint32>(local.size());
        // The checksum is always taken over the unpacked data, deflated entries included.
        const quint32 crc = crc32(entry.data);
        const QByteArray stored = entry.deflate ? rawDeflate(entry.data) : entry.data;
        const quint32 packedSize = static_cast<quint32>(stored.size());
        // The unpacked size may be a claimed one, while the packed size always matches the bytes
        // stored.
        const quint32 size = static_cast<quint32>(entry.claimedSize >= 0 ? entry.claimedSize : entry.data.size());
        const quint16 method = entry.deflate ? kDeflated : kStored;
        const quint16 nameSize = static_cast<quint16>(entry.name.size());
        out << quint32(0x04034b50) << kNeeded << kUtf8Names << method << quint16(0) << kDosDate
            << crc << packedSize << size << nameSize << quint16(0);
        out.writeRawData(entry.name.constData(), entry.name.size());
        out.writeRawData(stored.constData(), stored.size());
        const quint16 madeBy = entry.fatHost ? kMadeByFat : kMadeByUnix;
        // A Unix mode sits in the upper half of the external attributes, e.g. 0100644 becomes
        // 0x81A40000; a FAT entry carries only the archive bit.
        const quint32 attributes = entry.fatHost ? kFatArchiveBit : entry.mode << 16;
        dirOut << quint32(0x02014b50) << madeBy << kNeeded << kUtf8Names << method
               << quint16(0) << kDosDate << crc << packedSize << size << nameSize << quint16(0)
               << quint16(0) << quint16(0) << quint16(0) << attributes << offset;
        dirOut.writeRawData(entry.name.constData(), entry.name.size());
    }
    QByteArray end;
    QDataStream endOut(&end, QIODevice::WriteOnly);
    endOut.setByteOrder(QDataStream::LittleEndian);
    const quint16 count = static_cast<quint16>(m_entries.size());
    // The central directory follows the last local entry directly, so its offset is local.size().
    endOut << quint32(0x06054b50) << quint16(0) << quint16(0) << count << count
           << quint32(central.size()) << quint32(local.size()) << quint16(m_comment.size());
    return local + central + end + m_comment;
}

bool InstallTestZip::save(const QString &path) const
{
    QFile out(path);
    const QByteArray data = bytes();
    // False when the file cannot be opened or fewer bytes were written.
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}
