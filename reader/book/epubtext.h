#ifndef EPUBTEXT_H
#define EPUBTEXT_H

#include <QByteArray>
#include <QHash>
#include <QString>

// Turns one XHTML (or HTML) content document of an EPUB into the plain text
// a text book would hold, so that the page layout, find and the chapter
// search need not know where the text came from. Each paragraph, list item
// or table row is one line, indented with two ideographic spaces as the
// paragraphs of a text book are; headings and preformatted lines are not
// indented. White space collapses as a browser collapses it, except in pre;
// script, style, head, hidden elements, ruby annotations and images
// (but for an alt text that is words) give nothing. A well-formed document
// is read as XML; a malformed one again as HTML, so that it reads as far as
// a browser would read it.
class EpubText
{
public:
    // Appends the document's lines to *text, each ending in a line feed.
    // *anchors receives, for every id in the document, the offset in *text
    // of the first character shown after it, and for the empty id the
    // offset of the document's own first character. False when *text would
    // grow beyond maxUnits; it then holds what fitted.
    static bool append(const QByteArray &document, QString *text, QHash<QString, int> *anchors, qint64 maxUnits);

    // The encoding a content document is read in: that of its byte-order
    // mark or its XML declaration, UTF-8 otherwise, as EPUB requires.
    static QByteArray encodingOf(const QByteArray &document);

    // The document with an internal DTD subset left out: the entities it
    // declares are never expanded, so a nest of them cannot grow the text.
    static QByteArray withoutInternalSubset(const QByteArray &document);
};

#endif
