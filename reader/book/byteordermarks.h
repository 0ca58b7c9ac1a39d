#ifndef BYTEORDERMARKS_H
#define BYTEORDERMARKS_H

#include <QtGlobal>

// The byte-order marks a book may start with, for every way a book is
// decoded. UTF-8's own mark is left to the UTF-8 decoding, which takes it
// or not.
namespace ByteOrderMarks {

struct Mark
{
    const char *codec;
    uchar bytes[4];
    int length;
};

// First match wins: UTF-32LE's mark begins with UTF-16LE's.
constexpr Mark Table[] = {
    {"UTF-16BE", {0xFE, 0xFF, 0, 0}, 2},
    {"UTF-32BE", {0x00, 0x00, 0xFE, 0xFF}, 4},
    {"UTF-32LE", {0xFF, 0xFE, 0x00, 0x00}, 4},
    {"UTF-16LE", {0xFF, 0xFE, 0, 0}, 2},
};

// The mark data starts with, or null; a mark is only one when the data is
// at least as long.
inline const Mark *at(const char *data, qint64 size)
{
    for (const Mark &mark : Table) {
        if (size < mark.length)
            continue;
        bool same = true;
        for (int i = 0; i < mark.length; ++i)
            same = same && uchar(data[i]) == mark.bytes[i];
        if (same)
            return &mark;
    }
    return nullptr;
}

} // namespace ByteOrderMarks

#endif
