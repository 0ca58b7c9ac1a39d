#include "textkind.h"

#include <algorithm>

namespace {

// Where the text ends once zero padding is left out.
int endBeforePadding(const QString &text)
{
    int end = text.size();
    while (end > 0 && text.at(end - 1).unicode() == 0)
        --end;
    return end;
}

// Characters no text holds: control characters other than those of line
// and page layout (escape too: coloured text keeps it), replacement
// characters for bytes the encoding does not know, and halves of
// surrogate pairs.
int badIn(const QString &text, int from, int to)
{
    int bad = 0;
    const QChar *const units = text.constData();
    for (int i = from; i < to; ++i) {
        const char16_t u = units[i].unicode();
        // Letters and ideographs first: a book is nearly all of them.
        if ((u >= 0x20 && u < 0x7F) || (u >= 0xA0 && u < 0xD800) || (u >= 0xE000 && u != 0xFFFD))
            continue;
        if (u < 0x20) {
            bad += !(u == '\t' || u == '\n' || u == '\v' || u == '\f' || u == '\r' || u == 0x1A || u == 0x1B);
        } else if (u < 0xA0) {
            bad += 1;
        } else if (u == 0xFFFD) {
            bad += 1;
        } else if (QChar::isHighSurrogate(u)) {
            if (i + 1 < to && QChar::isLowSurrogate(units[i + 1].unicode()))
                ++i;
            else
                bad += 1;
        } else if (QChar::isLowSurrogate(u)) {
            bad += 1;
        }
    }
    return bad;
}

constexpr int kHead = 1 << 18;
constexpr int kTail = 1 << 16;
// Bad characters that make binary data: at least this many, and more than
// one in twenty of those judged. A damaged book holds a few.
constexpr int kFewestBad = 4;
constexpr int kBadShare = 20;

} // namespace

TextKind::Kind TextKind::of(const QString &text)
{
    const int end = endBeforePadding(text);
    const QChar *const units = text.constData();
    const bool blank = std::all_of(units, units + end, [](QChar c) {
        return c.isSpace() || c.unicode() == 0xFEFF;
    });
    if (blank)
        return end < text.size() ? Kind::Binary : Kind::Empty;
    int judged = std::min(end, kHead);
    int bad = badIn(text, 0, judged);
    if (end > kHead) {
        const int from = std::max(kHead, end - kTail);
        bad += badIn(text, from, end);
        judged += end - from;
    }
    return bad >= kFewestBad && bad * kBadShare > judged ? Kind::Binary : Kind::Text;
}

void TextKind::dropZeroPadding(QString *text)
{
    const int end = endBeforePadding(*text);
    if (end < text->size())
        text->truncate(end);
}
