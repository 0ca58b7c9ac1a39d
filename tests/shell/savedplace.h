#ifndef SAVEDPLACE_H
#define SAVEDPLACE_H

#include "book/book.h"

#include <QString>

// Where the program has saved its place in the book, as a new start reads it.
inline int savedOffsetIn(const QString &bookPath)
{
    Book book;
    book.open(bookPath);
    return book.getDefaultOffset();
}

#endif
