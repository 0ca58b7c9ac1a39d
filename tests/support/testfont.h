#ifndef TESTFONT_H
#define TESTFONT_H

#include <QFont>
#include <QString>

// Layout tests measure with a font CI installs (fonts-wqy-microhei), never
// with whatever the machine would fall back to.
inline const QString TestFontFamily = QStringLiteral("WenQuanYi Micro Hei");

// Sized in pixels, so that a line's height does not follow the screen's
// resolution; the page tests lay their books out at 16 px.
inline QFont testFont(int pixelSize = 16)
{
    QFont font(TestFontFamily);
    font.setPixelSize(pixelSize);
    return font;
}

#endif
