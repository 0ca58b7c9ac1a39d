#ifndef BOOKFILEREADER_H
#define BOOKFILEREADER_H

#include <QByteArray>
#include <QFile>
#include <QString>

// Reads and decodes a whole book file, carriage returns left out. A UTF-8
// file (the common case) is decoded piece by piece as it is read, and a
// UTF-16 file with a mark is read straight into the text, so the raw bytes
// of neither are ever held whole; any other file is read whole for the
// tests that choose its encoding, and its bytes are let go once decoded.
class BookFileReader
{
public:
    // False when the file cannot be read or its text would not fit in
    // memory or in int offsets (then *tooLarge, if given, is set); *text is
    // then unchanged. *codec, if given, receives the name of the codec the
    // text was decoded with, as getCorrectUnicode gives it.
    static bool read(QFile &file, QString *text, bool *tooLarge = nullptr, QByteArray *codec = nullptr);
    // The same in the encoding the reader chose for the book (see
    // decodeBookTextAs); an empty one is the automatic choice above.
    static bool readAs(QFile &file, const QByteArray &encoding, QString *text, bool *tooLarge = nullptr);
};

#endif
