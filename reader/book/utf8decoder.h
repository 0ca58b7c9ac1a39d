#pragma once

#include <QByteArray>
#include <QString>

// Strict UTF-8 decoding that gives the same text as Qt's "UTF-8" codec with
// a fresh converter state, and fails exactly where that codec would count an
// invalid character. Unlike the codec it takes the data in pieces (so a
// file need not be held whole), stops at the first invalid sequence instead
// of decoding the rest in vain, and can leave out carriage returns on the
// way.
class Utf8Decoder
{
public:
    explicit Utf8Decoder(bool dropCarriageReturns);

    // Room for this many bytes of input, so the text is not moved later;
    // false if no QString could hold their text.
    bool reserve(qint64 bytes);
    // The next piece of the data; the first piece must hold at least three
    // bytes unless it is the last. False once the data proved invalid (or
    // its text grew beyond what a QString holds).
    bool feed(const char *data, int size, bool last);
    // The text once the last piece was fed.
    QString takeText();

    // The whole data at once; false (and *out unspecified) when invalid.
    static bool decode(const QByteArray &data, bool dropCarriageReturns, QString *out);

private:
    enum class Step { Done, Invalid, Unfinished };

    Step decodeRun(const uchar *&src, const uchar *end);
    bool decodeTail(const uchar *tail, int length);
    bool ensureRoom(qint64 units);

    QString text;
    qint64 used = 0;
    char16_t *dst = nullptr;
    uchar pending[4] = {};
    int pendingLength = 0;
    bool dropCr;
    bool markChecked = false;
    bool failed = false;
};
