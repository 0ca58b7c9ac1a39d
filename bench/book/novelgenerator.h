#ifndef NOVELGENERATOR_H
#define NOVELGENERATOR_H

#include <QString>

// A synthetic Chinese novel: full-width indented paragraphs with CR LF line
// ends and a chapter heading every few thousand characters.
class NovelGenerator
{
public:
    // At least utf8Bytes bytes once encoded as UTF-8.
    static QString generate(qint64 utf8Bytes);
};

#endif
