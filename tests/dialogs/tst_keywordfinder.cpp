#include "dialogs/keywordfinder.h"

#include <QRandomGenerator>
#include <QTextCursor>
#include <QTextDocument>
#include <QtTest>

namespace {

// Starts of the series that a document search yields when it steps from the
// start and resumes after each hit.
QVector<int> documentSeries(const QTextDocument &document, const QString &keyword)
{
    QVector<int> starts;
    for (QTextCursor hit = document.find(keyword, 0); !hit.isNull(); hit = document.find(keyword, hit))
        starts.append(hit.selectionStart());
    return starts;
}

int documentFind(const QTextDocument &document, const QString &keyword, int from, QTextDocument::FindFlags flags)
{
    const QTextCursor hit = document.find(keyword, from, flags);
    return hit.isNull() ? -1 : hit.selectionStart();
}

QString randomText(int length, quint32 seed)
{
    // Case pairs, a fold-only pair (Kelvin sign and k), a no-break space, a
    // line feed and a case pair outside the basic plane.
    const QStringList tokens = {"a", "A", "b", "k", "\u212A", " ", "\u00A0", "\n", "风", "\U00010400", "\U00010428"};
    QRandomGenerator random(seed);
    QString text;
    while (text.size() < length)
        text += tokens.at(random.bounded(tokens.size()));
    return text;
}

// Prose long enough that every keyword is met at each place of a block of
// units scanned together: common words, capitals, punctuation and lines.
QString proseText(const QStringList &words, int length, quint32 seed)
{
    QRandomGenerator random(seed);
    QString text;
    while (text.size() < length) {
        text += words.at(random.bounded(words.size()));
        const int gap = random.bounded(12);
        text += gap == 0 ? QStringLiteral("\n") : gap == 1 ? QStringLiteral(". ") : QStringLiteral(" ");
    }
    return text;
}

QString englishProse()
{
    return proseText({"the", "The", "THE", "green", "tree", "between", "queen", "Queen", "sleep", "eel", "EEl", "eE",
                      "equal", "Equinox", "EQ", "see", "agreed", "k", "Kelvin", "\u212Angstrom", "s", "\u017Fong",
                      "deep", "a"},
                     1400, 3);
}

QString chineseProse()
{
    return proseText({"的", "星辰", "星", "辰星", "风雨", "第十二章", "天地", "的的", "　　", "，", "。", "和",
                      "Queen", "星辰大海", "\U00020000", "\U00020001\U00020000"},
                     1200, 4);
}

} // namespace

class TestKeywordFinder : public QObject
{
    Q_OBJECT

private slots:
    void matchesTheDocumentSearch_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("keywords");
        QTest::newRow("latin letters of mixed case")
            << "Apple pie. APPLE juice.\nPineapple and apple-sauce; ApPlE."
            << QStringList{"apple", "APPLE", "p", "e\nP", "ie. a", "sauce; ApPlE.", "Apple pie. APPLE juice.!"};
        QTest::newRow("chinese")
            << "第一章 风起\n风起云涌，风起时分。\n风风风风起"
            << QStringList{"风起", "风风", "风", "云涌，风起", "第二章"};
        QTest::newRow("overlapping runs")
            << "aaaa\naaaaa aAaA\n\naaa"
            << QStringList{"aa", "aaa", "AA", "a", "aAa", "aaaaaa"};
        QTest::newRow("no-break spaces")
            << "a\u00A0b a b\u00A0\u00A0c"
            << QStringList{"a b", "b  c", "a\u00A0b", "b\u00A0"};
        QTest::newRow("folding beyond ascii")
            << "\U00010400\U00010428x\U00010428\U00010400 Kelvin\u212A kk \u00DF SS"
            << QStringList{"\U00010400", "\U00010428\U00010428", "k", "K", "\u00DF", "ss"};
        QTest::newRow("paragraph breaks")
            << "ab\u2029ab\rab\u2028ab"
            << QStringList{"b\u2029a", "b\ra", "b\u2028a", "ab"};
        // A variant of the first letter that never occurs, or only far ahead,
        // must not hide nor repeat the occurrences of the other variant.
        QTest::newRow("lower-case english, capitals far apart")
            << "the green tree between three seas\nfree  deep queen, agreed; Eel sleep\nfeet EE eE Ee ee.\nE"
            << QStringList{"ee", "eq", "EE", "e", "E", "ee ", "e\nf", "queen"};
        // Keywords whose first or last letter is common, single letters of each
        // script and letters with three case variants, on text of each script.
        QTest::newRow("english prose")
            << englishProse()
            << QStringList{"eq", "ee", "EE", "e", "E", "q", "the", "THE ", "queen", "between the", "see.",
                           "k", "\u212A", "S", "\u017F", "ee\ne", "星辰", "eel eE"};
        QTest::newRow("chinese prose")
            << chineseProse()
            << QStringList{"星辰", "的", "的的", "辰", "风雨", "第十二章", "星辰大海", "，", "queen", "e", "eq", "　",
                           "\U00020000", "\U00020000\U00020001", "大海 "};
        QTest::newRow("greek letters of three forms")
            << QStringLiteral("\u03A3\u03C3\u03C2 \u03B8\u0398\u03D1\u03F4 \u03C3\u03C2\u03C3\u03C3\u03A3")
            << QStringList{"\u03C3", "\u03A3\u03A3", "\u03C2", "\u03B8", "\u03D1\u03F4", "\u03C3 \u03B8"};
        QTest::newRow("random") << randomText(1500, 7)
                                << QStringList{"a", "aa", "AAA", "ak", "A b", "\U00010400\U00010400", "k\u212A", "风a"};
    }

    void matchesTheDocumentSearch()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, keywords);
        QTextDocument document;
        document.setPlainText(text);
        QCOMPARE(document.characterCount(), text.size() + 1);
        KeywordFinder finder(text);
        for (const QString &keyword : keywords) {
            finder.setKeyword(keyword);
            for (int pos = 0; pos <= text.size(); ++pos) {
                QCOMPARE(finder.nextFrom(pos), documentFind(document, keyword, pos, {}));
                QCOMPARE(finder.previousBefore(pos), documentFind(document, keyword, pos, QTextDocument::FindBackward));
            }
            const QVector<int> series = documentSeries(document, keyword);
            QCOMPARE(finder.countAll(), series.size());
            for (const int width : {1, 3, 40}) {
                for (int from = 0; from <= text.size(); from += 2) {
                    QVector<int> expected;
                    for (const int start : series) {
                        if (start < from + width && start + keyword.size() > from)
                            expected.append(start);
                    }
                    QCOMPARE(finder.seriesWithin(from, from + width), expected);
                }
            }
        }
    }

    // Searches that jump back and forth between calls must answer as if each
    // were the first.
    void jumpingSearchesMatchTheDocumentSearch()
    {
        const QString text = randomText(3000, 11);
        QTextDocument document;
        document.setPlainText(text);
        KeywordFinder finder(text);
        QRandomGenerator random(5);
        for (const QString &keyword : {QStringLiteral("a"), QStringLiteral("Ab"), QStringLiteral("k"), QStringLiteral("\U00010428")}) {
            finder.setKeyword(keyword);
            for (int i = 0; i < 400; ++i) {
                const int pos = int(random.bounded(text.size() + 1));
                QCOMPARE(finder.nextFrom(pos), documentFind(document, keyword, pos, {}));
                if (i % 50 == 0)
                    QCOMPARE(finder.countAll(), documentSeries(document, keyword).size());
            }
        }
    }

    void emptyKeywordFindsNothing()
    {
        KeywordFinder finder("abc");
        finder.setKeyword("");
        QCOMPARE(finder.nextFrom(0), -1);
        QCOMPARE(finder.previousBefore(3), -1);
        QCOMPARE(finder.countAll(), 0);
        QVERIFY(finder.seriesWithin(0, 3).isEmpty());
    }

    // The series is rebuilt from saved points far into a long dense run, where
    // the phase of the series depends on where the run began.
    void seriesInsideALongRunKeepsItsPhase()
    {
        const QString text = "b" + QString(20001, 'a') + "\n" + QString(9, 'a');
        KeywordFinder finder(text);
        finder.setKeyword("aa");
        QCOMPARE(finder.countAll(), 10000 + 4);
        QCOMPARE(finder.seriesWithin(15000, 15004), (QVector<int>{14999, 15001, 15003}));
        QCOMPARE(finder.seriesWithin(20000, 20010), (QVector<int>{19999, 20003, 20005, 20007, 20009}));
        QCOMPARE(finder.seriesWithin(20005, 20010), (QVector<int>{20005, 20007, 20009}));
    }
};

QTEST_MAIN(TestKeywordFinder)
#include "tst_keywordfinder.moc"
