#ifndef TEXTDECODING_H
#define TEXTDECODING_H

#include <QByteArray>
#include <QString>

// Decodes the bytes of a book whose encoding is not declared, held in
// memory, the way its file is read (BookFileReader), carriage returns kept.
// *codec, if given, receives the chosen codec's name as Qt knows it
// ("UTF-8", "GBK", "UTF-16LE", "Big5", ...).
QString getCorrectUnicode(const QByteArray &data, QByteArray *codec = nullptr);

// The same decoding with line breaks made single line feeds (LineEnds).
QString decodeBookText(const QByteArray &data, QByteArray *codec = nullptr);

// The data decoded in the encoding the reader chose for the book, whatever
// the tests would choose: codec as codec names come here ("UTF-8",
// "GB18030", "GBK", "Big5", "UTF-16LE", "UTF-16BE" or another of Qt's
// codecs); a byte-order mark of the encoding is left out, line breaks made
// single line feeds. False for a codec Qt does not know.
bool decodeBookTextAs(const QByteArray &data, const QByteArray &codec, QString *text);
// Whether decodeBookTextAs knows the codec.
bool canDecodeBookTextAs(const QByteArray &codec);

// The order of UTF-16 after a byte-order mark: the mark's, unless the text
// clearly reads as UTF-16 in the other order (a file whose units were
// turned round without its mark): its zero bytes and ideographs (weighed as
// littleEndianUtf16 weighs them) speak for that order two to one, and it
// is plausible text there.
bool utf16Order(const char *bytes, qint64 size, bool markedBigEndian);

// The part of that decoding after the marks and UTF-8, for data known to
// start with no mark and not to be UTF-8, given whole to UnmarkedDecoder;
// the file is read so when the Big5 sample speaks for Big5.
QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec = nullptr);
// The same where Big5Decoder::likely() has already judged the data's sample.
QString decodeUnmarkedNonUtf8(const QByteArray &data, bool dropCarriageReturns, QByteArray *codec,
                              bool big5Likely);

bool isGBK(const char *bytes, int length);
// Spelled as the rest of the program knows it.
bool guestUtf16le(const char *bytes, int length);
bool guestUtf16be(const char *bytes, int length);

// For data with zero bytes that is neither UTF-8 nor GBK: whether it reads
// better as UTF-16LE than as UTF-16BE. Each order counts the zero bytes in
// the place of its high byte (ASCII and Latin text), and the code units
// without a zero byte that it would read as Chinese: a book's U+3000 and
// U+4E00 put zeros in the other place, which the Chinese text around them
// outweighs. A tie goes to little-endian when some odd byte below the last
// is zero, as the guesses above decide. The count stops once one order
// leads by thousands of characters, four to one.
bool littleEndianUtf16(const char *bytes, int length);

#endif
