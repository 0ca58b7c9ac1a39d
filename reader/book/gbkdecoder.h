#ifndef GBKDECODER_H
#define GBKDECODER_H

#include <QByteArray>
#include <QString>

// Decodes GBK and GB18030 text through a table taken from the "GBK" and
// "GB18030" codecs, so the result is the codec's own, several times faster.
//
// The plain part of such text is ASCII without zero bytes and byte pairs
// that both codecs map to the same single character: nearly every book in
// either encoding is plain throughout, and its plain part reads the same
// whichever of the two codecs is chosen later. So a book can be decoded
// while the byte tests that choose its codec are still running, and only
// what follows the first byte that is not plain waits for their verdict.
class GbkDecoder
{
public:
    // Decodes size bytes from data while they are plain, writing from
    // text[*used] on (text must have room for one unit per byte). Returns
    // how many bytes were plain, the whole size when all were; *sawPair is
    // set when a pair was decoded.
    static qint64 decodePlain(const char *data, qint64 size, bool dropCarriageReturns, QString *text,
                              qint64 *used, bool *sawPair);

    // Decodes size bytes of data from the byte from on with the codec "GBK"
    // or "GB18030", as that codec decodes it within the whole data: from
    // must begin a character, as the end of a plain part does. The tables
    // (for GB18030 with its four-byte sequences, see Gb18030FourBytes) serve
    // as long as they know the codec's answer, the codec itself from the
    // first byte where they do not.
    static void decodeRest(const char *codecName, const char *data, qint64 size, qint64 from,
                           bool dropCarriageReturns, QString *text, qint64 *used);

    // The whole data if it is plain; false (and *out unspecified) when not.
    static bool decode(const QByteArray &data, bool dropCarriageReturns, QString *out);
};

#endif
