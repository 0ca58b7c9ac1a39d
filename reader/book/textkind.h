#ifndef TEXTKIND_H
#define TEXTKIND_H

#include <QString>

// Whether a decoded file is a book at all. A file of nothing but marks and
// white space has nothing to read; data that decodes to control characters
// and replacement characters at every few characters (a program, an
// archive, a file of zero bytes) is no text in any encoding.
namespace TextKind {

enum class Kind { Text, Empty, Binary };

// Zero padding at the end (an interrupted download) is left out of the
// judgement: it is no sign of binary data, nor text to read.
Kind of(const QString &text);

// Leaves out zero padding at the end of the text.
void dropZeroPadding(QString *text);

} // namespace TextKind

#endif
