#ifndef CHARACTERADVANCES_H
#define CHARACTERADVANCES_H

#include <QFont>
#include <QHash>
#include <QString>
#include <QStringView>
#include <QVector>

#include <vector>

// The advances, in 64ths of a pixel, of the characters whose shaped width
// does not depend on their neighbours in one font: Chinese and Japanese
// characters, their punctuation and full-width forms, the line feed, and
// digits and spaces among them. A line
// of them is as wide as the sum of their advances, so once each has been
// measured a page of such text is laid out without shaping it again.
// A short run between them that begins with a Latin letter (a word, with
// the spaces, digits and punctuation a line shapes along with it) is shaped
// once, as the line shapes it apart from the Chinese around it, and its
// widths kept. Everything else (marks, tabs, other scripts) is left to
// shaping the line.
class CharacterAdvances
{
public:
    // Whether the advance of c is its own, whatever stands around it.
    static bool isContextFree(QChar c);

    // Forgets the advances when the font differs from the one they were
    // measured with.
    void useFont(const QFont &font);
    const QFont &font() const;

    // Fills widths[n] (n from 1) with the width in whole pixels of the first
    // n characters of text, as QFontMetrics::horizontalAdvance(text, n) gives
    // it, for as many counts as the known advances cover, measuring what is
    // not known yet; returns how many counts it filled.
    int fill(const QString &text, QVector<int> &widths);

private:
    QFont m_font;
    bool m_hasFont = false;
    std::vector<qint64> m_advances;
    // The positions in each ASCII run shaped so far, by its text.
    QHash<QString, std::vector<qint64>> m_runs;

    void learn(const QString &text, int length);
    const std::vector<qint64> &run(QStringView text);
};

#endif
