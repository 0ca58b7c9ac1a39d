#pragma once

#include <QByteArray>
#include <QString>

// Strict UTF-8 decoding in one pass, giving the same text as Qt's "UTF-8"
// codec with a fresh converter state and failing exactly where that codec
// would count an invalid character, but stopping at the first invalid
// sequence instead of decoding the rest in vain, and leaving out carriage
// returns on the way when asked to.
class Utf8Decoder
{
public:
    // True and the text in *out when data is valid UTF-8; false (and *out
    // unspecified) otherwise.
    static bool decode(const QByteArray &data, bool dropCarriageReturns, QString *out);
};
