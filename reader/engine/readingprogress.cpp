/*
 * Converts text positions to per mille and back, and formats a per mille as a per cent.
 */
#include "readingprogress.h"

#include <QChar>

#include <algorithm>

int ReadingProgress::permilleAt(int position, int length)
{
    if (length <= 0)
        return 0;
    const qint64 clamped = std::clamp(position, 0, length);
    return int(clamped * Whole / length);
}

int ReadingProgress::positionAt(int permille, int length)
{
    if (length <= 0)
        return 0;
    const qint64 share = qint64(std::clamp(permille, 0, int(Whole))) * length;
    // Rounding up: for length 3 and permille 500, (1500 + 999) / 1000 gives 2, whose per mille 666
    // reaches 500.
    return int((share + Whole - 1) / Whole);
}

QString ReadingProgress::percentText(int permille)
{
    return QString::number(permille / 10) + QLatin1Char('.') + QString::number(permille % 10) + QLatin1Char('%');
}
