/*
 * Decodes bytes with one Qt codec in pieces, copying each piece's output into a single QString
 * whose written length is tracked in used, apart from its size. decode() grows the text first for
 * data.size() units and then trims it; grow() turns a failed TextRoom::ensure into std::bad_alloc.
 */
#include "piecedecoder.h"

#include "textroom.h"

#include <QTextCodec>
#include <QTextDecoder>

#include <algorithm>
#include <new>

namespace {

// As a QString that cannot grow any more does.
void grow(QString &text, qint64 used, qint64 needed)
{
    if (!TextRoom::ensure(&text, used, needed))
        throw std::bad_alloc();
}

} // namespace

QString PieceDecoder::decode(const char *codecName, const QByteArray &data, bool dropCarriageReturns, int pieceSize)
{
    QString text;
    qint64 used = 0;
    grow(text, 0, data.size());
    decodeInto(codecName, data.constData(), data.size(), dropCarriageReturns, &text, &used, pieceSize);
    // The text may hold more units than were written; trim it to used, then drop the spare
    // capacity.
    text.resize(int(used));
    text.squeeze();
    return text;
}

void PieceDecoder::decodeInto(const char *codecName, const char *data, qint64 size, bool dropCarriageReturns,
                              QString *text, qint64 *used, int pieceSize)
{
    // The converter state carries unfinished sequences from piece to piece.
    QTextDecoder decoder(QTextCodec::codecForName(codecName));
    for (qint64 at = 0; at < size; at += pieceSize) {
        // The last piece may be shorter: 2.5 MiB with 1 MiB pieces gives 1, 1 and 0.5 MiB.
        const QString piece = decoder.toUnicode(data + at, int(std::min<qint64>(pieceSize, size - at)));
        grow(*text, *used, *used + piece.size());
        QChar *out = text->data() + *used;
        // Dropping '\r' only shortens the piece, so it fits the room just grown; used becomes
        // out's offset from the start.
        if (dropCarriageReturns)
            out = std::remove_copy(piece.begin(), piece.end(), out, QLatin1Char('\r'));
        else
            out = std::copy(piece.begin(), piece.end(), out);
        *used = out - text->constData();
    }
}
