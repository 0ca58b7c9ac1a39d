#ifndef GBKDECODER_H
#define GBKDECODER_H

#include <QByteArray>
#include <QString>

// Decodes plain GBK text (ASCII without zero bytes, and double-byte
// characters that the "GBK" codec maps to one character each) through a
// table taken from that codec, so the result is the codec's own, several
// times faster. Anything else is left to the codec: false, *out unspecified.
class GbkDecoder
{
public:
    static bool decode(const QByteArray &data, bool dropCarriageReturns, QString *out);
};

#endif
