#ifndef EPUBCONTENTS_H
#define EPUBCONTENTS_H

#include <QByteArray>
#include <QList>
#include <QString>

// The table of contents an EPUB carries: the EPUB 3 navigation document's
// toc nav or the EPUB 2 NCX, its nested levels flattened in their order.
// Each entry keeps its target as written (a path relative to the document
// that holds it, and perhaps a fragment).
class EpubContents
{
public:
    struct Entry
    {
        QString title;
        QString target;
    };

    static QList<Entry> fromNavigationDocument(const QByteArray &document);
    static QList<Entry> fromNcx(const QByteArray &document);
};

#endif
