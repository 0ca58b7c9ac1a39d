#ifndef UNMARKEDDECODER_H
#define UNMARKEDDECODER_H

#include <QByteArray>
#include <QString>

// The decoding of data that starts with no byte-order mark and is not
// UTF-8: the GBK test chooses "GBK" (or "GB18030" when the data holds a
// four-byte sequence), else any zero byte UTF-16 in the order that
// littleEndianUtf16 weighs, as long as the data reads as UTF-16 in that
// order (Utf16Decoder::plausible); zero bytes in data that does not are
// damage, and the GBK test is asked again with them taken as characters;
// else "GB18030".
//
// The data is first fed piece by piece from its start and decoded as long
// as it is plain (see GbkDecoder), which is all the GBK test needs to see
// of it: a GBK or GB18030 book that is plain throughout is tested and
// decoded in that one pass, and its raw bytes are never held whole. Once a
// byte is not plain, finish() is given the whole data; the test goes on
// from that byte and its verdict chooses the codec for the rest.
class UnmarkedDecoder
{
public:
    explicit UnmarkedDecoder(bool dropCarriageReturns);

    // Room for the text of this many bytes; false if no QString holds it.
    bool reserve(qint64 bytes);

    // The next piece of the data; false as soon as the data is not plain
    // (finish() must then be called). The last byte of a piece may be kept
    // back for the next one.
    bool feed(const char *data, qint64 size, bool last);

    // Once feed() took the last piece: the text.
    QString takeText();

    // Once feed() refused a piece: the whole data's text, decoded with the
    // codec the tests choose.
    QString finish(const char *data, qint64 size);
    // The same with the data's bytes held in storage, which becomes the
    // text when the data is UTF-16.
    QString finishInPlace(QString *storage, qint64 size);
    // Once feed() refused a piece: where the plain bytes end, and the text
    // from the data's bytes from there on alone, which is enough when they
    // pass the GBK test or hold no zero byte (a rare character late in a
    // GBK or GB18030 book). False, with nothing changed, when choosing needs
    // the whole data: finish() then.
    qint64 plainBytes() const { return m_plain; }
    bool finishFromRest(const char *rest, qint64 size, QString *text);

    // The codec's name as Qt knows it, once the text is taken.
    QByteArray codec() const { return m_codec; }
    // Whether the tests choose "GBK" or "GB18030" for the whole data: the
    // same walk without the decoding, for a book that is to be read in
    // another encoding if they do.
    static bool choosesGbk(const char *data, qint64 size);

    // The GBK test from the byte at from on, where the bytes before it
    // passed it (sawDoubleByte tells whether they held a pair). On the way
    // it notes whether the data holds a GB18030 four-byte sequence (lead,
    // digit, lead, digit) where a pair would begin: the GBK test looks at
    // pairs only, so these pass it, and the "GBK" codec garbles them. A
    // pair whose second byte is no digit begins none, so plain bytes before
    // from need no look.
    // With zeroIsCharacter a zero byte passes as a character of its own.
    static bool gbkTestFrom(const uchar *bytes, qint64 length, qint64 from, bool sawDoubleByte,
                            bool *fourByteSequence, bool zeroIsCharacter = false);

private:
    bool ensureRoom(qint64 units);
    // Chooses the codec; true when it is UTF-16.
    bool choose(const char *data, qint64 size, bool *bigEndian);
    QString decodeRest(const char *data, qint64 size);
    QString decodeEightBit(const char *data, qint64 size);

    QString m_text;
    qint64 m_used = 0;
    // The bytes taken as plain, and whether they held a pair.
    qint64 m_plain = 0;
    bool m_sawPair = false;
    char m_pending = 0;
    bool m_hasPending = false;
    bool m_dropCr;
    QByteArray m_codec;
};

#endif
