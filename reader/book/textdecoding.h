#pragma once

#include <QByteArray>
#include <QString>

// Decodes a book file whose encoding is not declared: byte-order marks,
// then strict UTF-8, then GBK, UTF-16LE, UTF-16BE and finally GB18030.
QString getCorrectUnicode(const QByteArray &data);

// The same decoding with every carriage return left out of the text.
QString decodeBookText(const QByteArray &data);

bool isGBK(const char *bytes, int length);
// Spelled as the rest of the program knows it.
bool guestUtf16le(const char *bytes, int length);
bool guestUtf16be(const char *bytes, int length);
