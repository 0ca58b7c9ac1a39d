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

constexpr quint16 kMadeByUnix = (3 << 8) | 20;
constexpr quint16 kNeeded = 20;
constexpr quint16 kUtf8Names = 0x0800;
constexpr quint16 kDosDate = (0 << 9) | (1 << 5) | 1; // 1980-01-01

} // namespace

InstallTestZip &InstallTestZip::file(const QByteArray &name, const QByteArray &data, quint32 mode)
{
    m_entries.append({name, data, mode});
    return *this;
}

InstallTestZip &InstallTestZip::dir(const QByteArray &name)
{
    m_entries.append({name.endsWith('/') ? name : name + '/', QByteArray(), 040755});
    return *this;
}

InstallTestZip &InstallTestZip::symLink(const QByteArray &name, const QByteArray &target)
{
    m_entries.append({name, target, 0120777});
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
        const quint32 offset = static_cast<quint32>(local.size());
        const quint32 crc = crc32(entry.data);
        const quint32 size = static_cast<quint32>(entry.data.size());
        const quint16 nameSize = static_cast<quint16>(entry.name.size());
        out << quint32(0x04034b50) << kNeeded << kUtf8Names << quint16(0) << quint16(0) << kDosDate
            << crc << size << size << nameSize << quint16(0);
        out.writeRawData(entry.name.constData(), entry.name.size());
        out.writeRawData(entry.data.constData(), entry.data.size());
        dirOut << quint32(0x02014b50) << kMadeByUnix << kNeeded << kUtf8Names << quint16(0)
               << quint16(0) << kDosDate << crc << size << size << nameSize << quint16(0)
               << quint16(0) << quint16(0) << quint16(0) << quint32(entry.mode << 16) << offset;
        dirOut.writeRawData(entry.name.constData(), entry.name.size());
    }
    QByteArray end;
    QDataStream endOut(&end, QIODevice::WriteOnly);
    endOut.setByteOrder(QDataStream::LittleEndian);
    const quint16 count = static_cast<quint16>(m_entries.size());
    endOut << quint32(0x06054b50) << quint16(0) << quint16(0) << count << count
           << quint32(central.size()) << quint32(local.size()) << quint16(0);
    return local + central + end;
}

bool InstallTestZip::save(const QString &path) const
{
    QFile out(path);
    const QByteArray data = bytes();
    return out.open(QIODevice::WriteOnly) && out.write(data) == data.size();
}
