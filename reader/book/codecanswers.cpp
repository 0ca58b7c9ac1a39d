/*
 * Asks a decoder what each of many fixed-length byte sequences decodes to on its own, in as few
 * decode calls as it can. The sequences go through in one batch, each followed by a line feed, and
 * the output is cut at the line feeds. When the line feeds do not come back one per sequence, the
 * batch is split in halves, down to single sequences decoded bare. single() turns each cut slice
 * into one UTF-16 unit, or 0.
 */
#include "codecanswers.h"

#include <QString>
#include <QTextCodec>

namespace {

char16_t single(const QChar *decoded, int size)
{
    // Only a slice of exactly one unit counts, so an empty slice or a surrogate pair (a character
    // beyond the BMP) gives 0.
    if (size != 1)
        return 0;
    const char16_t unit = decoded->unicode();
    // Some converters put U+001A where they know no character.
    return unit == QChar::ReplacementCharacter || unit == 0x1A || QChar::isSurrogate(unit) ? char16_t(0) : unit;
}

} // namespace

void CodecAnswers::each(QTextCodec *codec, const QByteArray &sequences, int length, char16_t *out)
{
    each([codec](const QByteArray &bytes) { return codec->toUnicode(bytes); }, sequences, length, out);
}

void CodecAnswers::each(const Decode &decode, const QByteArray &sequences, int length, char16_t *out)
{
    // Trailing bytes short of a whole sequence are ignored: 10 bytes at length 3 give count 3.
    const int count = sequences.size() / length;
    if (count == 0)
        return;
    QByteArray all;
    all.reserve(count * (length + 1));
    for (int i = 0; i < count; ++i) {
        all.append(sequences.constData() + i * length, length);
        all += '\n';
    }
    const QString decoded = decode(all);
    // The count checks alignment: a sequence that swallowed its line feed, or decoded to one,
    // changes the total, and then no slice can be matched to its sequence.
    if (decoded.count(QLatin1Char('\n')) == count) {
        int from = 0;
        for (int i = 0; i < count; ++i) {
            const int to = decoded.indexOf(QLatin1Char('\n'), from);
            out[i] = single(decoded.constData() + from, to - from);
            from = to + 1;
        }
    } else if (count > 1) {
        // For example, count 5 splits into 2 and 3, and each half writes to its own part of out.
        const int half = count / 2;
        each(decode, sequences.left(half * length), length, out);
        each(decode, sequences.mid(half * length, (count - half) * length), length, out + half);
    } else {
        // Decoded without the line feed, so the answer no longer depends on how the sequence and
        // the line feed combine.
        const QString alone = decode(sequences.left(length));
        out[0] = single(alone.constData(), alone.size());
    }
}
