#ifndef KEYWORDFINDER_H
#define KEYWORDFINDER_H

#include <QString>
#include <QVector>

// Finds a keyword in a book's text the way a plain-text document search of the
// same text would (letter case ignored, no match across a line break, a
// no-break space matching a space), but straight on the string, so that no
// document and no per-occurrence formatting is needed.
class KeywordFinder
{
public:
    explicit KeywordFinder(const QString &text = QString());

    void setKeyword(const QString &keyword);
    int keywordLength() const { return m_key.size(); }

    // First occurrence starting at or after pos, or -1.
    int nextFrom(int pos) const;
    // Last occurrence starting before pos, or -1.
    int previousBefore(int pos) const;

    // Number of occurrences found by stepping from the start of the text and
    // resuming after each one, so that they never overlap.
    int countAll();
    // Starts of the occurrences of that non-overlapping series that reach
    // into [from, to). Valid after countAll().
    QVector<int> seriesWithin(int from, int to) const;

private:
    int findForward(int from, int limit) const;
    int lastStartBetween(int first, int last) const;
    int seriesSyncPoint(int pos) const;
    int nextUnit(int index, int at, int bound) const;

    QString m_text;
    QString m_haystack;
    bool m_hasNoBreakSpace = false;
    QString m_key;
    bool m_matchable = false;
    // Every code unit that can begin a match: scanning for these exact units
    // is far quicker than comparing each character without regard to case.
    QVector<QChar> m_firstUnits;
    // The keyword's second unit, case-folded, when neither of its first two
    // is half of a surrogate pair: a candidate whose next unit folds to
    // something else is passed over without a full comparison (in Latin
    // text the first letter alone matches every few characters).
    bool m_secondUnitCheck = false;
    QChar m_secondFolded;
    // What is known of each first unit's next occurrence: the first one in
    // [from, scannedTo), or -1 for none there. Searches mostly move forward,
    // so each unit is scanned once per pass instead of once per candidate: a
    // unit that never occurs would otherwise be looked for to the end of the
    // text again and again.
    struct UnitCursor
    {
        int from = 0;
        int scannedTo = 0;
        int found = -1;
    };
    mutable QVector<UnitCursor> m_unitCursors;
    // Every SeriesStride-th member of the counted series: a point from which
    // stepping forward reproduces the series.
    QVector<int> m_checkpoints;
};

#endif
