#ifndef DOCUMENTCHAPTERS_H
#define DOCUMENTCHAPTERS_H

#include "book/content.h"

#include <QList>
#include <QString>

// The chapter list as a text document search finds it: the whole text as a
// plain-text document, the heading expression searched block by block.
// The parser must give exactly this list.
QList<Content> documentChapters(const QString &text);

#endif
