#ifndef TESTFONT_H
#define TESTFONT_H

#include <QString>

// Layout tests measure with a font CI installs (fonts-wqy-microhei), never
// with whatever the machine would fall back to.
inline const QString TestFontFamily = QStringLiteral("WenQuanYi Micro Hei");

#endif
