#ifndef DESCRIBEDFIND_H
#define DESCRIBEDFIND_H

#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>

// The find procedure in its first, straightforward form: the preview's
// document is reloaded on every new keyword, every occurrence is coloured by
// a char-format change and all searching is QTextDocument::find. The find
// dialog must behave exactly like it; the tests compare the two and the
// benchmark times it.
class DescribedFind
{
public:
    DescribedFind(const QString &text, int offset, QPlainTextEdit *preview)
        : text(text)
        , openingOffset(offset)
        , resultOffset(offset)
        , preview(preview)
    {
        preview->setPlainText(text);
        placeCursor(offset);
    }

    void setKeyword(const QString &typed)
    {
        keywordText = typed;
        if (typed.isEmpty())
            checkAndCleanFormat();
    }

    void fromBegin()
    {
        beginning = true;
        placeCursor(0);
    }

    void fromCurrent()
    {
        beginning = false;
        QTextCursor cursor = preview->textCursor();
        cursor.movePosition(QTextCursor::End);
        preview->setTextCursor(cursor);
        placeCursor(openingOffset);
    }

    // Each operation returns the message it would show, or an empty string.
    QString find()
    {
        checkAndCleanFormat();
        int found = 0;
        QTextCursor cursor = preview->document()->find(lastKeyword, 0);
        while (!cursor.isNull()) {
            cursor.mergeCharFormat(occurrenceFormat());
            ++found;
            cursor = preview->document()->find(lastKeyword, cursor);
        }
        count = found;
        if (found > 0)
            return next();
        return QStringLiteral("没有找到关键词");
    }

    QString next() { return step(QTextDocument::FindFlags()); }
    QString back() { return step(QTextDocument::FindBackward); }

    int count = 0;
    int resultOffset;

private:
    static QTextCharFormat occurrenceFormat()
    {
        QTextCharFormat format;
        format.setBackground(QColor(0xF7FAA5));
        return format;
    }

    void placeCursor(int position)
    {
        QTextCursor cursor = preview->textCursor();
        if (position >= 0 && position < preview->document()->characterCount())
            cursor.setPosition(position);
        else
            cursor.clearSelection();
        preview->setTextCursor(cursor);
    }

    void checkAndCleanFormat()
    {
        const QString keyword = keywordText.trimmed();
        if (keyword == lastKeyword)
            return;
        lastKeyword = keyword;
        count = 0;
        preview->document()->clear();
        preview->setPlainText(text);
        if (beginning)
            placeCursor(0);
        else
            fromCurrent();
    }

    QString step(QTextDocument::FindFlags flags)
    {
        checkAndCleanFormat();
        QTextCursor cursor = preview->document()->find(lastKeyword, preview->textCursor(), flags);
        if (cursor.isNull())
            return flags & QTextDocument::FindBackward ? QStringLiteral("别点了，到头了")
                                                        : QStringLiteral("别点了，后边没了");
        cursor.mergeCharFormat(occurrenceFormat());
        preview->setTextCursor(cursor);
        preview->repaint();
        resultOffset = cursor.selectionStart();
        return QString();
    }

    const QString text;
    const int openingOffset;
    QPlainTextEdit *preview;
    QString keywordText;
    QString lastKeyword;
    bool beginning = false;
};

#endif // DESCRIBEDFIND_H
