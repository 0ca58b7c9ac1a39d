#ifndef TEXTROOM_H
#define TEXTROOM_H

#include "pagehint.h"

#include <QString>

#include <algorithm>
#include <limits>

// The decoders write into a QString sized ahead of the text, growing it by
// half when a piece needs more.
namespace TextRoom {

// The most units a QString holds, with room to spare.
constexpr qint64 MaxUnits = (qint64(std::numeric_limits<int>::max()) - 4096) / 2;

// Room in *text for needed units in all, the first used of them kept; false
// when no QString holds that many.
inline bool ensure(QString *text, qint64 used, qint64 needed)
{
    if (needed <= text->size())
        return true;
    if (needed > MaxUnits)
        return false;
    const qint64 capacity = std::min(std::max(needed, qint64(text->size()) * 3 / 2), MaxUnits);
    // Only the decoded part is worth keeping when the buffer moves.
    text->resize(int(used));
    text->resize(int(capacity));
    PageHint::adviseLargePages(text->data(), size_t(text->size()) * sizeof(QChar));
    return true;
}

} // namespace TextRoom

#endif
