#ifndef LINEENDS_H
#define LINEENDS_H

#include <QString>

// Line breaks in a book's text are single line feeds whatever the file
// used: CR LF, LF, or (old Mac files) a carriage return alone. The decoders
// leave carriage returns out on the way, which is right for the first two;
// a file that ends its lines with a carriage return alone is decoded with
// them kept and then put right here.
namespace LineEnds {

// How much of the start of a book shows how its lines end: a file keeps to
// one kind.
constexpr qint64 Glance = 1 << 16;

// Whether the first bytes of a book, which show how its lines end, may be
// taken for a file in an encoding that keeps ASCII as it is: no more zero
// bytes than damage leaves (UTF-16 holds one at least every few hundred
// bytes), zero padding at the end aside.
bool looksEightBit(const char *bytes, qint64 size);

// Whether bytes of a file in an encoding that keeps ASCII as it is (UTF-8,
// GBK, GB18030, Big5) hold a carriage return that ends a line by itself:
// one followed neither by a line feed nor by the end of the bytes. UTF-16
// bytes, before they are known to be UTF-16, hold such bytes too: decoding
// with carriage returns kept and normalize() after gives the same text,
// only later.
bool loneCarriageReturnIn8Bit(const char *bytes, qint64 size);
// The same for raw UTF-16 code units in the given order.
bool loneCarriageReturnIn16Bit(const char *bytes, qint64 size, bool bigEndian);

// CR LF becomes LF, a carriage return at the very end goes, and any other
// carriage return becomes a line feed; in place.
void normalize(QString *text);

} // namespace LineEnds

#endif
