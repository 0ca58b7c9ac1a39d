#ifndef READINGPROGRESS_H
#define READINGPROGRESS_H

#include <QString>

// How far into a text a position lies, in tenths of a per cent (per mille),
// and back. The tenths are cut, never rounded: 100.0% is shown only once the
// end is reached, and the position found for a per cent shows that per cent
// again.
class ReadingProgress
{
public:
    static constexpr int Whole = 1000;

    // 0 for an empty text.
    static int permilleAt(int position, int length);
    // The first position whose per mille is at least permille; Whole gives
    // the length itself, the end of the text.
    static int positionAt(int permille, int length);
    // "37.4%".
    static QString percentText(int permille);
};

#endif
