#ifndef NOVELGENERATOR_H
#define NOVELGENERATOR_H

#include <QString>

// A Chinese web novel as readers download it: a title block, then chapters
// "第…章 title" of a few thousand characters, paragraphs indented with two
// ideographic spaces, full-width punctuation and dialogue, now and then a
// number or a Latin name, CR LF line ends. Characters are drawn from the
// common ones by a frequency-shaped distribution, with rare ones mixed in:
// ideographs that only GBK's extension holds from the start, and from
// lateFraction of the text on also CJK Extension A and B ideographs, which
// GB18030 writes in four bytes. Decoding has to walk that far into the file
// before it meets the first of those. The same seed gives the same text.
class NovelGenerator
{
public:
    struct Options
    {
        qint64 characters = 30'000'000;
        double lateFraction = 0.9;
        quint32 seed = 18;
    };

    static QString generate(const Options &options);

    // The text with every character that GBK cannot hold replaced by one
    // of GBK's own rare ideographs, in place and at the same length.
    static void keepToGbk(QString *text);

    // The shape of real books converted to GB18030: a text GBK holds whole,
    // with count ideographs beyond GBK put in place of ideographs, the first
    // at firstFraction of the text and the others spread over the rest.
    static void scatterBeyondGbk(QString *text, int count, double firstFraction);

    // Index of the first character GBK cannot hold (one GB18030 writes in
    // four bytes), or -1.
    static qint64 firstBeyondGbk(const QString &text);
};

#endif
