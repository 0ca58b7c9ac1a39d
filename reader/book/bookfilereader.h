#ifndef BOOKFILEREADER_H
#define BOOKFILEREADER_H

#include <QFile>
#include <QString>

// Reads and decodes a whole book file, carriage returns left out. A UTF-8
// file (the common case) is decoded piece by piece as it is read, so its raw
// bytes are never held whole; any other file is read whole for the tests
// that choose its encoding, and its bytes are let go once decoded.
class BookFileReader
{
public:
    // False when the file cannot be read or its text would not fit in
    // memory or in int offsets (then *tooLarge, if given, is set); *text is
    // then unchanged.
    static bool read(QFile &file, QString *text, bool *tooLarge = nullptr);
};

#endif
