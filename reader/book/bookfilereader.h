#ifndef BOOKFILEREADER_H
#define BOOKFILEREADER_H

#include <QByteArray>
#include <QIODevice>
#include <QString>

// The one way a book's bytes become its text, whether they come from its
// file or are held in memory (a QBuffer): byte-order marks, UTF-8 (which
// may hold a rare invalid sequence, see Utf8Decoder), then GBK (GB18030
// when it holds four-byte sequences), UTF-16 and finally GB18030; where
// GBK or GB18030 is chosen, Big5 instead when ICU's detector finds that
// far more likely (see Big5Decoder). A UTF-8 source (the common case) is
// decoded piece by piece as it is read, and a UTF-16 one with a mark is
// read straight into the text, so the raw bytes of neither are ever held
// whole; any other source is read whole for the tests that choose its
// encoding, and its bytes are let go once decoded.
class BookFileReader
{
public:
    enum class LineBreaks {
        // Carriage returns kept as the source has them.
        AsWritten,
        // Every line break a single line feed (LineEnds).
        LineFeeds,
    };

    // False when the source cannot be read or its text would not fit in
    // memory or in int offsets (then *tooLarge, if given, is set); *text is
    // then unchanged. *codec, if given, receives the name of the codec the
    // text was decoded with, as Qt knows it ("UTF-8", "GBK", "UTF-16LE",
    // "Big5", ...).
    static bool read(QIODevice &source, QString *text, bool *tooLarge = nullptr, QByteArray *codec = nullptr,
                     LineBreaks breaks = LineBreaks::LineFeeds);
    // The same in the encoding the reader chose for the book (see
    // decodeBookTextAs); an empty one is the automatic choice above.
    static bool readAs(QIODevice &source, const QByteArray &encoding, QString *text, bool *tooLarge = nullptr);
};

#endif
