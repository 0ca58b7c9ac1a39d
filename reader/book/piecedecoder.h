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
};

#endif
