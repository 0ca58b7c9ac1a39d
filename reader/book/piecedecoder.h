#ifndef PIECEDECODER_H
#define PIECEDECODER_H

#include <QByteArray>
#include <QString>

// Decodes data with one of Qt's codecs a piece at a time into a text buffer
// of its own, giving what the codec gives for the whole data at once: one
// large result is filled in place instead of allocated by the codec, and
// carriage returns can be left out on the way.
class PieceDecoder
{
public:
    static QString decode(const char *codecName, const QByteArray &data, bool dropCarriageReturns,
                          int pieceSize = 1 << 20);

    // The same for size bytes at data, written into text from *used on
    // (text grows as needed); *used then counts the units written. The
    // codec starts with a fresh state, so data must begin a character.
    static void decodeInto(const char *codecName, const char *data, qint64 size, bool dropCarriageReturns,
                           QString *text, qint64 *used, int pieceSize = 1 << 20);
};

#endif
