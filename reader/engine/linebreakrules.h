#ifndef LINEBREAKRULES_H
#define LINEBREAKRULES_H

#include <QString>

// Chinese line breaking (避头尾): no line begins with closing punctuation and
// no line ends with an opening bracket.
namespace LineBreakRules {

// Whether the character at index closes (，。」…), so that a line may not
// begin with it. Half-width marks count only right after CJK text, where
// they stand for the full-width ones; in Latin text they break as usual.
bool closesAt(const QString &text, int index);
bool opens(QChar c);

// The length of the line that starts at lineStart and would hold length
// characters by width alone, moved back so that neither rule is broken:
// a closing mark that would begin the next line takes the character before
// it along, and an opening bracket at the end moves to the next line. A
// line never gets shorter than one character; where only the whole line
// could move, it keeps its length.
int keptLength(const QString &text, int lineStart, int length);

} // namespace LineBreakRules

#endif
