#ifndef ICUBIG5_H
#define ICUBIG5_H

#include <QByteArray>
#include <QString>

#include <unicode/ucnv.h>

// The reference for Big5 books: what ICU's Big5-HKSCS converter gives for
// the whole data at once (empty when it fails).
inline QString icuBig5Hkscs(const QByteArray &data)
{
    UErrorCode status = U_ZERO_ERROR;
    UConverter *const converter = ucnv_open("Big5-HKSCS", &status);
    QString out(2 * data.size() + 16, Qt::Uninitialized);
    const int32_t length = ucnv_toUChars(converter, reinterpret_cast<UChar *>(out.data()), out.size(),
                                         data.constData(), data.size(), &status);
    ucnv_close(converter);
    out.resize(U_FAILURE(status) ? 0 : length);
    return out;
}

#endif
