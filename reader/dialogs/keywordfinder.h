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

    // One unit of the keyword, at offset, with every code unit that folds to
    // the same: a match has one of them there.
    struct Probe
    {
        int offset = 0;
        QVector<ushort> units;
    };

private:
    int findForward(int from, int limit) const;
    int lastStartBetween(int first, int last) const;
    int seriesSyncPoint(int pos) const;
    bool matchesAt(int at) const;

    QString m_text;
    QString m_haystack;
    bool m_hasNoBreakSpace = false;
    QString m_key;
    bool m_matchable = false;
    // Candidates are the places where the keyword's first and last units
    // both fit, looked for many units at a time: in Latin text the first
    // letter alone fits every few characters.
    Probe m_firstProbe;
    Probe m_lastProbe;
    bool m_hasLastProbe = false;
    Probe m_middleProbe;
    bool m_hasMiddleProbe = false;
    // The probes cover every unit of the keyword, so a candidate is a match
    // without comparing it.
    bool m_probesDecide = false;
    // The units between the first and the last probe, when each unit can be
    // matched on its own (no surrogates): a candidate is then checked unit
    // by unit against these.
    bool m_unitsDecide = false;
    QVector<Probe> m_innerProbes;
    // No two occurrences can overlap.
    bool m_overlapFree = false;
    // Every SeriesStride-th member of the counted series: a point from which
    // stepping forward reproduces the series.
    QVector<int> m_checkpoints;
};

#endif
