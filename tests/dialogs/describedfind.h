/*
 * Keeps the preview's text, the opening offset and the current keyword. Each find, next or back
 * first calls checkAndCleanFormat. Only when the trimmed keyword has changed does that call reload
 * the text, which wipes highlights, zeroes count and puts the cursor back according to fromBegin
 * or fromCurrent. find highlights every match and then steps forward; next and back step from the
 * editor's cursor and record the match start in resultOffset.
 */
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
        : resultOffset(offset)
        , m_text(text)
        , m_openingOffset(offset)
        , m_preview(preview)
    {
        m_preview->setPlainText(m_text);
        // An offset outside the document leaves the cursor where setPlainText put it.
        placeCursor(offset);
    }

    void setKeyword(const QString &typed)
    {
        m_keywordText = typed;
        // Clearing the keyword reloads the text at once, so highlights vanish without waiting for
        // find.
        if (typed.isEmpty())
            checkAndCleanFormat();
    }

    void fromBegin()
    {
        m_beginning = true;
        placeCursor(0);
    }

    void fromCurrent()
    {
        m_beginning = false;
        QTextCursor cursor = m_preview->textCursor();
        cursor.movePosition(QTextCursor::End);
        m_preview->setTextCursor(cursor);
        // The cursor goes to the end first, so an out-of-range opening offset leaves it at the end
        // rather than where it was.
        placeCursor(m_openingOffset);
    }

    // Each operation returns the message it would show, or an empty string.
    QString find()
    {
        checkAndCleanFormat();
        int found = 0;
        // Counting always scans from position 0. Each later search starts after the previous
        // match, so matches are counted without overlap.
        QTextCursor cursor = m_preview->document()->find(m_lastKeyword, 0);
        while (!cursor.isNull()) {
            cursor.mergeCharFormat(occurrenceFormat());
            ++found;
            cursor = m_preview->document()->find(m_lastKeyword, cursor);
        }
        count = found;
        // Highlighting worked on copies of the cursor, so the step still starts from the editor's
        // own cursor.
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
        QTextCursor cursor = m_preview->textCursor();
        // characterCount includes the final paragraph separator; for "abc" it is 4, so positions 0
        // to 3 are accepted.
        if (position >= 0 && position < m_preview->document()->characterCount())
            cursor.setPosition(position);
        else
            cursor.clearSelection();
        m_preview->setTextCursor(cursor);
    }

    void checkAndCleanFormat()
    {
        const QString keyword = m_keywordText.trimmed();
        // Keywords differing only in surrounding spaces count as the same, so the highlights stay.
        if (keyword == m_lastKeyword)
            return;
        m_lastKeyword = keyword;
        count = 0;
        m_preview->document()->clear();
        m_preview->setPlainText(m_text);
        if (m_beginning)
            placeCursor(0);
        else
            fromCurrent();
    }

    QString step(QTextDocument::FindFlags flags)
    {
        checkAndCleanFormat();
        QTextCursor cursor = m_preview->document()->find(m_lastKeyword, m_preview->textCursor(), flags);
        if (cursor.isNull())
            return flags & QTextDocument::FindBackward ? QStringLiteral("别点了，到头了")
                                                        : QStringLiteral("别点了，后边没了");
        cursor.mergeCharFormat(occurrenceFormat());
        m_preview->setTextCursor(cursor);
        m_preview->repaint();
        resultOffset = cursor.selectionStart();
        return QString();
    }

    const QString m_text;
    const int m_openingOffset;
    QPlainTextEdit *m_preview;
    // The text as typed; m_lastKeyword is its trimmed form that searches actually use.
    QString m_keywordText;
    QString m_lastKeyword;
    bool m_beginning = false;
};

#endif // DESCRIBEDFIND_H
