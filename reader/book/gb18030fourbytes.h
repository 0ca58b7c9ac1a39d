#ifndef GB18030FOURBYTES_H
#define GB18030FOURBYTES_H

#include <QtGlobal>

// GB18030's four-byte sequences (lead, digit, lead, digit), decoded as the
// "GB18030" codec decodes them: those of the Basic Multilingual Plane
// through a table taken from the codec the first time one is met, those of
// the planes above by their place in the order of all four-byte sequences,
// which runs from U+10000 at 90 30 81 30 up to U+10FFFF, as the codec has
// them (checked at both ends before it is relied on).
class Gb18030FourBytes
{
public:
    // The units for the four bytes at bytes (which must be there) written
    // to out: how many (one or two), or 0 where the codec's answer is not
    // known here: no four-byte sequence, or one the codec gives no single
    // character for.
    static int decode(const uchar *bytes, char16_t *out);
};

#endif
