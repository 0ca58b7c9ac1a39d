#ifndef CODECANSWERS_H
#define CODECANSWERS_H

#include <QByteArray>
#include <QString>

#include <functional>

class QTextCodec;

// What a codec (or an ICU converter) makes of each of many byte sequences
// on its own, for tables that decode faster than it and give what it gives.
class CodecAnswers
{
public:
    // The codec's whole text for some bytes, from a fresh state.
    using Decode = std::function<QString(const QByteArray &)>;

    // For each of the sequences of length bytes laid end to end in
    // sequences, the one character the codec gives for it when a line feed
    // follows, or 0 where it gives anything else: a replacement or
    // substitution character, a lone surrogate, nothing or more than one
    // unit.
    //
    // All of them go through the codec in one call (setting up its
    // converter costs more than decoding them), each followed by a line
    // feed, which ends any sequence: an answer is what comes before the
    // next line feed. Should the line feeds not come out one for each
    // sequence, each half goes on its own, down to single sequences.
    static void each(const Decode &decode, const QByteArray &sequences, int length, char16_t *out);
    static void each(QTextCodec *codec, const QByteArray &sequences, int length, char16_t *out);
};

#endif
