/*
 * Decides where a line of Chinese text may end: keptLength shortens a line so that the next line
 * does not begin with closing punctuation and this one does not end with an opening mark.
 */
#include "linebreakrules.h"

namespace LineBreakRules {

namespace {

const QString FullWidthClosing = QStringLiteral("，。、；：？！）」』》〉】…—”’．〕］｝〗〙｠");
const QString HalfWidthClosing = QStringLiteral(",.;:?!)");
const QString Opening = QStringLiteral("（「『《〈【“‘〔［｛〖〘｟");

bool isCjk(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x2E80 && u <= 0x9FFF) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFF00 && u <= 0xFFEF)
        || c.isSurrogate();
}

} // namespace

bool closesAt(const QString &text, int index)
{
    const QChar c = text.at(index);
    if (FullWidthClosing.contains(c))
        return true;
    // Half-width closing marks count only after a CJK character, so punctuation in Latin text is
    // left alone.
    return HalfWidthClosing.contains(c) && index > 0 && isCjk(text.at(index - 1));
}

bool opens(QChar c)
{
    return Opening.contains(c);
}

int keptLength(const QString &text, int lineStart, int length)
{
    const int end = lineStart + length;
    if (length <= 1 || end >= text.size())
        return length;
    int kept = end;
    // For text "abc。d", lineStart 0 and length 3, 。 would begin the next line, so kept drops to 2
    // and c moves down with it.
    while (kept - lineStart > 1 && closesAt(text, kept))
        --kept;
    // When only the first character is left, shortening cannot help, so the line keeps its full
    // length.
    if (closesAt(text, kept))
        return length;
    while (kept - lineStart > 1 && opens(text.at(kept - 1)))
        --kept;
    // A character outside the basic plane is never cut in two.
    if (text.at(kept).isLowSurrogate() && kept - lineStart > 1)
        --kept;
    return kept - lineStart;
}

} // namespace LineBreakRules
