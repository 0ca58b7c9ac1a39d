#ifndef UTF8DECODER_H
#define UTF8DECODER_H

#include <QByteArray>
#include <QString>

#include <algorithm>

// UTF-8 decoding that gives the same text as Qt's "UTF-8" codec with a
// fresh converter state wherever that codec counts no invalid character.
// Unlike the codec it takes the data in pieces (so a file need not be held
// whole), gives up as soon as the data proves not to be UTF-8 instead of
// decoding the rest in vain, and can leave out carriage returns on the way.
//
// Strict, it fails at the first invalid sequence. Tolerant, it accepts data
// whose invalid sequences are rare: at most one for every
// ValidPerInvalid valid multi-byte characters, or, in a short text, up to
// FewInvalid of them with ValidPerFewInvalid valid multi-byte characters
// for each (Chinese text in GBK or Big5 read as UTF-8 holds an invalid
// sequence for nearly every character, seldom one valid character). A UTF-8 book with a stray
// byte or a cut character stays UTF-8 that way, while text in another
// encoding, which as UTF-8 holds an invalid sequence every few characters,
// still fails. Each invalid sequence (a byte that cannot begin a character,
// or a lead byte with the continuation bytes that follow it) becomes one
// U+FFFD.
class Utf8Decoder
{
public:
    enum class Mode { Strict, Tolerant };
    static constexpr qint64 ValidPerInvalid = 100;
    static constexpr qint64 FewInvalid = 2;
    static constexpr qint64 ValidPerFewInvalid = 4;
    // The most invalid sequences data of this many bytes can hold and still
    // be accepted: beyond them no valid remainder could outweigh them.
    static qint64 mostInvalid(qint64 bytes) { return std::max(bytes / (ValidPerInvalid * 2), FewInvalid); }

    explicit Utf8Decoder(bool dropCarriageReturns, Mode mode = Mode::Strict);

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
    static bool decode(const QByteArray &data, bool dropCarriageReturns, QString *out,
                       Mode mode = Mode::Strict);

private:
    enum class Step { Done, Invalid, Unfinished };

    Step decodeRun(const uchar *&src, const uchar *end);
    Step decodeAll(const uchar *&src, const uchar *end);
    bool decodeTail(const uchar *tail, int length);
    bool replaceInvalid(const uchar *&src, const uchar *end);
    bool acceptsInvalid() const;
    bool ensureRoom(qint64 units);

    QString m_text;
    qint64 m_used = 0;
    char16_t *m_dst = nullptr;
    uchar m_pending[4] = {};
    int m_pendingLength = 0;
    bool m_dropCr;
    Mode m_mode;
    qint64 m_expectedBytes = 0;
    qint64 m_bytesFed = 0;
    qint64 m_invalidSequences = 0;
    bool m_markChecked = false;
    bool m_failed = false;
};

#endif
