#include "documentchapters.h"

#include <QRegExp>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

QList<Content> documentChapters(const QString &text)
{
    QTextDocument document;
    document.setPlainText(text);
    const QRegExp pattern(QStringLiteral(
        u"^\\s*(第[0-9一二三四五六七八九零〇十百千万\\s]+章|第[0-9一二三四五六七八九零〇十百千万\\s]+回|第[0-9一二三四五六七八九零〇十百千万\\s]+节|第[0-9一二三四五六七八九零〇十百千万\\s]+卷|第[0-9一二三四五六七八九零〇十百千万\\s]+\\s+\\w{1,16})"));
    QList<Content> found;
    QTextCursor cursor;
    for (;;) {
        cursor = document.find(pattern, cursor);
        if (cursor.isNull())
            break;
        const QTextBlock block = document.findBlock(cursor.position());
        const int i = block.text().indexOf(QStringLiteral(u"第"));
        if (i < 0)
            continue;
        found.append(Content{block.text().trimmed(), block.position() + i, true});
    }
    return found;
}
