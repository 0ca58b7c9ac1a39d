#ifndef BIG5DECODER_H
#define BIG5DECODER_H

#include <QByteArray>
#include <QString>

class QIODevice;

// Traditional Chinese books in Big5 pass the GBK test nearly always (every
// Big5 pair lies in the GBK range) and read as nonsense in GBK. Where the
// chain chooses GBK or GB18030, ICU's charset detector is asked about a
// sample of the book (asked first, so a Big5 book is not decoded as GBK in
// vain); only when it finds Big5 far more likely than GB18030
// is the book decoded as Big5, with ICU's Big5-HKSCS converter (the same
// characters as plain Big5 in its common range, and the Hong Kong
// characters where plain Big5 has only private-use ones).
class Big5Decoder
{
public:
    // A few windows from the start, middle and end of the data, each cut
    // at line feeds so that no window begins in the middle of a character
    // (a line feed is never the second byte of a pair).
    static QByteArray sample(const char *data, qint64 size);
    // The same windows read from file; empty when it cannot be read.
    static QByteArray sample(QIODevice &file);

    // Whether the detector finds the sample far more likely Big5 than GB18030.
    static bool likely(const QByteArray &sample);

    // The data decoded as Big5, carriage returns left out if asked.
    static QString decode(const char *data, qint64 size, bool dropCarriageReturns);
};

#endif
