#ifndef TEXTROOM_H
#define TEXTROOM_H

#include "pagehint.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <limits>

// The decoders write into a QString sized ahead of the text, growing it by
// half when a piece needs more; and the buffers of bytes they read.
namespace TextRoom {

// The most units a QString holds, with room to spare.
constexpr qint64 MaxUnits = (qint64(std::numeric_limits<int>::max()) - 4096) / 2;

// A QString of at least units units, none of them set, sized and advised
// for large pages (see PageHint): a decoder's room for a whole book.
inline QString allocate(qint64 units)
{
    // The string holds one unit more than its size.
    const auto rounded = qint64(PageHint::roundedSize(std::size_t(units + 1) * sizeof(QChar)) / sizeof(QChar)) - 1;
    QString text(int(std::max(units, std::min(rounded, MaxUnits))), Qt::Uninitialized);
    PageHint::adviseLargePages(text.data(), std::size_t(text.size()) * sizeof(QChar));
    return text;
}

// The same for bytes.
inline QByteArray allocateBytes(qint64 size)
{
    const auto rounded = qint64(PageHint::roundedSize(std::size_t(size + 1))) - 1;
    QByteArray bytes(int(std::max(size, std::min(rounded, MaxUnits))), Qt::Uninitialized);
    PageHint::adviseLargePages(bytes.data(), std::size_t(bytes.size()));
    return bytes;
}

// Room in *text for needed units in all, the first used of them kept; false
// when no QString holds that many.
inline bool ensure(QString *text, qint64 used, qint64 needed)
{
    if (needed <= text->size())
        return true;
    if (needed > MaxUnits)
        return false;
    // Only the decoded part is worth keeping when the buffer moves.
    QString room = allocate(std::min(std::max(needed, qint64(text->size()) * 3 / 2), MaxUnits));
    std::copy_n(text->constData(), used, room.data());
    *text = std::move(room);
    return true;
}

} // namespace TextRoom

#endif
