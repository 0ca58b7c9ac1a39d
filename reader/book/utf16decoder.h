#ifndef UTF16DECODER_H
#define UTF16DECODER_H

#include <QString>

class QIODevice;

// UTF-16 text as Qt's "UTF-16LE" and "UTF-16BE" codecs give it for data
// without a byte-order mark (a mark is the caller's to skip): the code
// units as they are, with an odd last byte left out as the codec keeps it
// back for more data. The units are read straight into the text's storage
// and put in order there, so no copy of the raw bytes is made.
class Utf16Decoder
{
public:
    static QString decode(const char *bytes, qint64 size, bool bigEndian, bool dropCarriageReturns);

    // Reads file from its current position to its end; false when the file
    // cannot be read (or its text would not fit a QString). *text is only
    // set on success.
    static bool read(QIODevice &file, bool bigEndian, bool dropCarriageReturns, QString *text);

    // The raw bytes of file from its current position to its end, in the
    // storage of *storage (*bytes of them), ready to be settled there.
    static bool readRaw(QIODevice &file, QString *storage, qint64 *bytes);

    // Puts the first units of text (raw UTF-16 in the given order) in the
    // host's order and leaves out the carriage returns, in place; the text
    // is cut to what is left.
    static void settle(QString *text, qint64 units, bool bigEndian, bool dropCarriageReturns);

    // Whether raw units in the given order read as text: nearly all of them
    // letters, digits, punctuation, spaces and line breaks, surrogates in
    // pairs. Bytes of another encoding read as UTF-16 give lone surrogates,
    // unassigned and control characters at every few units, so zero bytes
    // alone never make a book UTF-16, nor does a byte-order mark that the
    // text contradicts. Judged on windows at the start, middle and end,
    // zero padding at the end left out.
    static bool plausible(const char *bytes, qint64 size, bool bigEndian);
};

#endif
