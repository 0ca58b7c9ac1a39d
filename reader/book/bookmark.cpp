/*
 * Bookmark's accessors, equality and debug output, and its Qt data stream form: offset, title and
 * summary, in that order both ways. Reading goes through readString rather than QDataStream's own
 * QString operator, so a stored length larger than what the device still holds fails the stream
 * instead of being allocated.
 */
#include "bookmark.h"

#include <QIODevice>
#include <QtEndian>

#include <limits>

namespace {

// The QDataStream encoding of a QString, read with a length check: a length
// the device cannot still hold marks the stream corrupt rather than asking
// for that much memory.
void readString(QDataStream &in, QString &str)
{
    str = QString();
    quint32 bytes = 0;
    in >> bytes;
    if (in.status() != QDataStream::Ok)
        return;
    // The all-ones length is the data stream's mark for a null string, which str already is.
    if (bytes == std::numeric_limits<quint32>::max())
        return;
    const QIODevice *const device = in.device();
    // A sequential device cannot tell how much is left, so only the read itself checks the length
    // there.
    const bool fits = device && (device->isSequential() || device->bytesAvailable() >= qint64(bytes));
    // An odd count cannot be whole UTF-16 units.
    if ((bytes & 1) != 0 || !fits) {
        in.setStatus(QDataStream::ReadCorruptData);
        return;
    }
    QByteArray raw(int(bytes), Qt::Uninitialized);
    if (in.readRawData(raw.data(), raw.size()) != raw.size()) {
        in.setStatus(QDataStream::ReadPastEnd);
        return;
    }
    // Each two bytes become one QChar, in the stream's byte order: 6 bytes give 3 characters.
    str.resize(raw.size() / 2);
    const auto *src = reinterpret_cast<const uchar *>(raw.constData());
    const bool bigEndian = in.byteOrder() == QDataStream::BigEndian;
    for (int i = 0; i < str.size(); ++i, src += 2)
        str[i] = QChar(bigEndian ? qFromBigEndian<quint16>(src) : qFromLittleEndian<quint16>(src));
}

} // namespace

Bookmark::Bookmark(int offset, const QString &title, const QString &summary)
    : m_offset(offset)
    , m_title(title)
    , m_summary(summary)
{
}

int Bookmark::getOffset() const
{
    return m_offset;
}

QString Bookmark::getTitle() const
{
    return m_title;
}

QString Bookmark::getSummary() const
{
    return m_summary;
}

QDataStream &operator<<(QDataStream &out, const Bookmark &bookmark)
{
    return out << bookmark.m_offset << bookmark.m_title << bookmark.m_summary;
}

QDataStream &operator>>(QDataStream &in, Bookmark &bookmark)
{
    in >> bookmark.m_offset;
    readString(in, bookmark.m_title);
    // Once the title fails, the summary is left empty, since readString stops on a stream that is
    // not Ok.
    readString(in, bookmark.m_summary);
    return in;
}

bool operator==(const Bookmark &a, const Bookmark &b)
{
    return a.getOffset() == b.getOffset() && a.getTitle() == b.getTitle() && a.getSummary() == b.getSummary();
}

QDebug operator<<(QDebug debug, const Bookmark &bookmark)
{
    const QDebugStateSaver saver(debug);
    debug.resetFormat();
    debug << "Bookmark(offset:" << bookmark.getOffset() << "title:" << bookmark.getTitle()
          << "summary:" << bookmark.getSummary() << ")";
    return debug;
}

void registerBookmarkMetaType()
{
    qRegisterMetaType<Bookmark>("Bookmark");
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 finds the stream operators by itself.
    qRegisterMetaTypeStreamOperators<Bookmark>("Bookmark");
#endif
}
