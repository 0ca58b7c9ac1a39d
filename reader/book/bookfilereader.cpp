#include "bookfilereader.h"

#include "big5decoder.h"
#include "byteordermarks.h"
#include "gbkdecoder.h"
#include "invalidutf8.h"
#include "lineends.h"
#include "piecedecoder.h"
#include "textdecoding.h"
#include "textroom.h"
#include "unmarkeddecoder.h"
#include "utf16decoder.h"
#include "utf8decoder.h"

#include <QBuffer>
#include <QTextCodec>

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

// Every decoding yields at most one UTF-16 unit per byte, and the text must
// fit a QString with room to spare, so that every offset fits an int.
constexpr qint64 kMaxBookBytes = (qint64(std::numeric_limits<int>::max()) - 4096) / 2;
constexpr int kPiece = 1 << 20;
// The first piece is larger: enough of a long book in another encoding to
// refuse it as UTF-8 by counting alone.
constexpr int kFirstPiece = 4 << 20;

enum class Mark { None, Utf16LE, Utf16BE, Other };

Mark markAtStart(const char *head, qint64 size)
{
    const ByteOrderMarks::Mark *mark = ByteOrderMarks::at(head, size);
    if (!mark)
        return Mark::None;
    if (qstrcmp(mark->codec, "UTF-16BE") == 0)
        return Mark::Utf16BE;
    if (qstrcmp(mark->codec, "UTF-16LE") == 0)
        return Mark::Utf16LE;
    return Mark::Other;
}

bool readWhole(QIODevice &file, QByteArray *bytes)
{
    // Bytes held in memory are taken as they are, not copied.
    if (auto *buffer = qobject_cast<QBuffer *>(&file)) {
        if (buffer->data().size() > kMaxBookBytes)
            return false;
        *bytes = buffer->data();
        return true;
    }
    if (!file.seek(0))
        return false;
    const qint64 size = file.size();
    if (size > kMaxBookBytes)
        return false;
    QByteArray all = TextRoom::allocateBytes(size);
    qint64 done = 0;
    while (done < size) {
        const qint64 got = file.read(all.data() + done, size - done);
        if (got < 0)
            return false;
        if (got == 0)
            break;
        done += got;
    }
    all.truncate(int(done));
    // A file that grew while being read is read to its new end.
    if (!file.atEnd())
        all += file.readAll();
    if (all.size() > kMaxBookBytes)
        return false;
    *bytes = std::move(all);
    return true;
}

// The UTF-8 attempt, piece by piece; false as soon as the data proves not
// to be UTF-8 (or not readable).
bool readUtf8(QIODevice &file, QByteArray &piece, int pieceLength, bool dropCarriageReturns, QString *text)
{
    if (InvalidUtf8::refuses(piece.constData(), pieceLength, file.size()))
        return false;
    Utf8Decoder decoder(dropCarriageReturns, Utf8Decoder::Mode::Tolerant);
    if (!decoder.reserve(file.size()))
        return false;
    for (;;) {
        const bool last = pieceLength < kPiece || file.atEnd();
        if (!decoder.feed(piece.constData(), pieceLength, last))
            return false;
        if (last)
            break;
        const qint64 got = file.read(piece.data(), kPiece);
        if (got < 0)
            return false;
        pieceLength = int(got);
    }
    *text = decoder.takeText();
    return true;
}

// The rest of the chain, piece by piece from the start of the file while
// the bytes are plain GBK; the whole file is read only when they are not.
bool readUnmarked(QIODevice &file, QByteArray &piece, bool dropCarriageReturns, QString *text, QByteArray *codec)
{
    // A sample tells a Big5 book before a pass decodes it as GBK in vain.
    if (Big5Decoder::likely(Big5Decoder::sample(file))) {
        piece.clear();
        QByteArray bytes;
        if (!readWhole(file, &bytes))
            return false;
        *text = decodeUnmarkedNonUtf8(bytes, dropCarriageReturns, codec, true);
        return true;
    }
    UnmarkedDecoder decoder(dropCarriageReturns);
    if (!file.seek(0))
        return false;
    bool plain = true;
    for (bool first = true;; first = false) {
        const qint64 got = file.read(piece.data(), kPiece);
        if (got < 0)
            return false;
        // A zero byte ends the plain part, and UTF-16 without a mark has
        // one in its first line: such a book goes the whole-file way at
        // once, without the GBK table or room for a text it would not use.
        // The GBK test then starts at the first byte, which is where the
        // plain part would have left it, with the same verdict.
        if (first && std::memchr(piece.constData(), 0, size_t(got))) {
            plain = false;
            break;
        }
        if (first && !decoder.reserve(file.size()))
            return false;
        const bool last = got < kPiece || file.atEnd();
        plain = decoder.feed(piece.constData(), got, last);
        if (!plain || last)
            break;
    }
    piece.clear();
    if (plain) {
        *text = decoder.takeText();
    } else {
        // Past half the file (a rare character late in a GBK or GB18030
        // book) the bytes from there on mostly decide alone, and the part
        // already decoded is not read again.
        const qint64 at = decoder.plainBytes();
        if (at >= file.size() / 2 && file.seek(at)) {
            QByteArray rest = TextRoom::allocateBytes(file.size() - at);
            rest.resize(int(file.size() - at));
            // A read that falls short or a file that grew meanwhile takes
            // the way below, which copes with both.
            const bool whole = file.read(rest.data(), rest.size()) == rest.size() && file.atEnd();
            if (whole && decoder.finishFromRest(rest.constData(), rest.size(), text)) {
                if (codec)
                    *codec = decoder.codec();
                return true;
            }
        }
        // Read into a text's storage, where UTF-16 stays as it is read.
        QString storage;
        qint64 bytes = 0;
        if (!file.seek(0) || !Utf16Decoder::readRaw(file, &storage, &bytes) || bytes > kMaxBookBytes)
            return false;
        *text = decoder.finishInPlace(&storage, bytes);
    }
    if (codec)
        *codec = decoder.codec();
    return true;
}

// The bytes in the encoding the reader chose, whatever the tests would
// choose; false for a codec Qt does not know.
bool decodeAs(const QByteArray &data, const QByteArray &codec, QString *text)
{
    QString decoded;
    if (codec == "UTF-16LE" || codec == "UTF-16BE") {
        const bool bigEndian = codec == "UTF-16BE";
        const ByteOrderMarks::Mark *mark = ByteOrderMarks::at(data.constData(), data.size());
        const int skip = mark && codec == mark->codec ? 2 : 0;
        decoded = Utf16Decoder::decode(data.constData() + skip, data.size() - skip, bigEndian, false);
    } else if (codec == "Big5") {
        decoded = Big5Decoder::decode(data.constData(), data.size(), false);
    } else if (codec == "GBK" || codec == "GB18030") {
        decoded = TextRoom::allocate(data.size());
        qint64 used = 0;
        GbkDecoder::decodeRest(codec.constData(), data.constData(), data.size(), 0, false, &decoded, &used);
        decoded.resize(int(used));
        decoded.squeeze();
    } else {
        if (codec.isEmpty() || !QTextCodec::codecForName(codec))
            return false;
        decoded = PieceDecoder::decode(codec.constData(), data, false);
    }
    LineEnds::normalize(&decoded);
    *text = std::move(decoded);
    return true;
}

} // namespace

bool BookFileReader::read(QIODevice &file, QString *text, bool *tooLarge, QByteArray *codec, LineBreaks breaks)
{
    const bool lineFeeds = breaks == LineBreaks::LineFeeds;
    if (file.size() > kMaxBookBytes) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    try {
        QByteArray piece = TextRoom::allocateBytes(kFirstPiece);
        const qint64 got = file.read(piece.data(), kFirstPiece);
        if (got < 0)
            return false;
        const Mark mark = markAtStart(piece.constData(), got);
        if (mark == Mark::Utf16LE || mark == Mark::Utf16BE) {
            const char *const units = piece.constData() + 2;
            const qint64 size = std::max<qint64>(0, got - 2);
            const bool bigEndian = utf16Order(units, size, mark == Mark::Utf16BE);
            const bool lone = lineFeeds
                              && LineEnds::loneCarriageReturnIn16Bit(units, std::min(size, LineEnds::Glance), bigEndian);
            piece.clear();
            if (!file.seek(2) || !Utf16Decoder::read(file, bigEndian, lineFeeds && !lone, text))
                return false;
            if (lone)
                LineEnds::normalize(text);
            if (codec)
                *codec = bigEndian ? "UTF-16BE" : "UTF-16LE";
            return true;
        }
        if (mark == Mark::None) {
            // Bytes with more zero bytes than damage leaves are rather
            // UTF-16, which judges its own line ends once its order is known,
            // as the other encodings then do once chosen (UnmarkedDecoder).
            const qint64 glance = std::min(got, LineEnds::Glance);
            const bool lone = lineFeeds && LineEnds::loneCarriageReturnIn8Bit(piece.constData(), glance);
            const bool loneIfEightBit = lone && LineEnds::looksEightBit(piece.constData(), glance);
            // The UTF-8 attempt fails on the other encodings' bytes.
            const bool utf8 = readUtf8(file, piece, int(got), lineFeeds && !lone, text);
            if (utf8 && codec)
                *codec = "UTF-8";
            if (!utf8 && !readUnmarked(file, piece, lineFeeds && !loneIfEightBit, text, codec))
                return false;
            if (utf8 ? lone : loneIfEightBit)
                LineEnds::normalize(text);
            return true;
        }
        // The other marks, UTF-32's, are read whole: no book comes so.
        const ByteOrderMarks::Mark *const other = ByteOrderMarks::at(piece.constData(), got);
        piece.clear();
        QByteArray bytes;
        if (!readWhole(file, &bytes))
            return false;
        if (codec)
            *codec = other->codec;
        *text = PieceDecoder::decode(other->codec, bytes, false);
        if (lineFeeds)
            LineEnds::normalize(text);
    } catch (const std::bad_alloc &) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
    return true;
}

bool BookFileReader::readAs(QIODevice &file, const QByteArray &encoding, QString *text, bool *tooLarge)
{
    if (encoding.isEmpty())
        return read(file, text, tooLarge);
    try {
        QByteArray bytes;
        if (!readWhole(file, &bytes)) {
            if (tooLarge)
                *tooLarge = file.size() > kMaxBookBytes;
            return false;
        }
        return decodeAs(bytes, encoding, text);
    } catch (const std::bad_alloc &) {
        if (tooLarge)
            *tooLarge = true;
        return false;
    }
}
