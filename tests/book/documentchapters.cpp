/*
 * Builds a reference chapter list with QTextDocument::find: for each match of the parser's heading
 * expression, it takes the matched block and keeps it unless the block lacks 第 or reads on as a
 * sentence. The offset it records is where 第 sits in the document.
 */
#include "documentchapters.h"

#include "book/parsecontentthread.h"

#include <QRegularExpression>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QList<Content> documentChapters(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    const QRegularExpression pattern(ParseContentThread::headingPattern());
    QList<Content> found;
    QTextCursor cursor;
    for (;;) {
        // Passing the last match's cursor makes the search go on after it; a null cursor ends the
        // loop.
        cursor = document.find(pattern, cursor);
        if (cursor.isNull())
            break;
        const QTextBlock block = document.findBlock(cursor.position());
        const int i = block.text().indexOf(QStringLiteral(u"第"));
        if (i < 0 || ParseContentThread::goesOnAsSentence(block.text()))
            continue;
        found.append(Content{block.text().trimmed(), block.position() + i, true});
    }
    return found;
}
