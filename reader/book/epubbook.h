#ifndef EPUBBOOK_H
#define EPUBBOOK_H

#include "content.h"

#include <QCoreApplication>
#include <QList>
#include <QString>

// An EPUB (2 or 3) read as a text book: the container names the package
// document, whose spine gives the content documents in reading order
// (those marked linear="no" after the rest); their text (see EpubText) is
// the book's text, and the navigation document or the NCX gives its
// chapters at the offsets where their targets begin. The text is made the
// same way every time, so offsets into it stay good across runs.
class EpubBook
{
    Q_DECLARE_TR_FUNCTIONS(EpubBook)
public:
    // Whether a file is to be read as an EPUB: by its name, as the file
    // dialog offers it.
    static bool isEpub(const QString &path);

    // False with error() set when the book cannot be read at all; a book
    // with some damaged or missing parts reads the rest.
    bool read(const QString &path);
    QString error() const;
    QString takeText();
    // The book's own contents in text order; empty when it has none that
    // points into the text.
    QList<Content> contents() const;

private:
    QString m_text;
    QList<Content> m_contents;
    QString m_error;
};

#endif
