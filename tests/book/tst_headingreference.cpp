/*
 * Checks that ParseContentThread::scan finds the same headings, with the same titles and offsets,
 * as a QRegExp reference that cuts the text into lines and matches the heading pattern at each
 * line's start. Each test turns both results into one string with describe and compares the two
 * strings. The corpus test uses hand-picked texts. Another test puts every UTF-16 code unit into
 * five heading positions, and a third builds 20000 short random lines from a small alphabet. A
 * mismatch reports the text as UTF-8 hex, so invisible characters can be seen.
 */
#include "book/parsecontentthread.h"

#include <QRandomGenerator>
#include <QRegExp>
#include <QtTest>

// The heading expression as QRegExp ran it before QRegularExpression took
// over; kept here, and built with Qt 5 only, to show the parser finds
// exactly the headings it found.
namespace {

QList<Content> regExpHeadings(const QString &text)
{
    // indexIn must return 0, so the match is anchored at the line start, and only the \s* lets
    // whitespace come first. The last alternative takes a number, whitespace, then 1 to 16 word
    // characters.
    static const QRegExp heading(QStringLiteral(
        u"^\\s*(第[0-9一二三四五六七八九零〇十百千万\\s]+章"
        u"|第[0-9一二三四五六七八九零〇十百千万\\s]+回"
        u"|第[0-9一二三四五六七八九零〇十百千万\\s]+节"
        u"|第[0-9一二三四五六七八九零〇十百千万\\s]+卷"
        u"|第[0-9一二三四五六七八九零〇十百千万\\s]+\\s+\\w{1,16})"));
    QList<Content> found;
    int start = 0;
    for (int i = 0; i <= text.size(); ++i) {
        const bool end = i == text.size();
        const ushort c = end ? 0 : text.at(i).unicode();
        if (!end && c != u'\n' && c != 0x2029 && c != 0xFDD0 && c != 0xFDD1)
            continue;
        const QString line = text.mid(start, i - start);
        // Sentences that begin like headings are left out since.
        if (heading.indexIn(line) == 0 && !ParseContentThread::goesOnAsSentence(line))
            found.append(Content{line.trimmed(), start + int(line.indexOf(QChar(u'第'))), true});
        start = i + 1;
    }
    return found;
}

// The flag stays false, so nothing asks scan to stop early.
QList<Content> scanAll(const QString &text)
{
    const std::atomic<bool> never{false};
    return ParseContentThread::scan(text, never);
}

// Each heading becomes "title@offset" and the list is joined with " | ", so order, titles and
// offsets all count in a comparison.
QString describe(const QList<Content> &list)
{
    QStringList lines;
    for (const Content &c : list)
        lines << QStringLiteral("%1@%2").arg(c.title).arg(c.offset);
    return lines.join(QLatin1String(" | "));
}

// Bytes are separated by spaces, for example "e7 ac ac" for one character.
QString hex(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toHex(' '));
}

} // namespace

class TestHeadingReference : public QObject
{
    Q_OBJECT
private slots:
    void sameHeadingsInTheCorpus_data();
    void sameHeadingsInTheCorpus();
    void sameHeadingsForEveryCharacterInEachPlace();
    void sameHeadingsOnRandomLines();
};

void TestHeadingReference::sameHeadingsInTheCorpus_data()
{
    QTest::addColumn<QString>("text");

    const char16_t *const corpus[] = {
        u"第一百零八章\n第 12 章\n第12回\n第 三 节\n第三卷\n第一 楔子\n第〇章 序\n第一\n第二天清晨\n他说第一章\n"
        u"第两章\n第壹章\n第章\n　 \t第九章\n",
        u"第一卷 开始\n序\n　　第一章 风起　\n正文\n第2章\n",
        u"　　第一章 风起\n　　正文\n　　第二章 云涌\n",
        u"\n\n第一章\n\n\n第二章\n\n",
        u"第一 楔子\n第一\n第一 \n第 十 尾声",
        u"序 第一章 开始\n  又 第二回\n",
        u"正文\u2029第一章\u2028第二章\n\uFDD0第三章\uFDD1第四章",
        u"\u00A0第一章\n\u0085第二章\n\t\u3000第三章\n第\u00A0四\u00A0章",
        u"第一 一二三四五六七八九十一二三四五六七八九十\n第二 abc_123",
        u"第一 \U00020000\n第二 \U00020000章\n第三\U00020000章\n第四 e\u0301\n第五 \u0301\n第六 \u0870\n第七 ＿\n第八 ０",
    };
    int row = 0;
    // Rows are named by their index in the corpus.
    for (const char16_t *text : corpus)
        QTest::newRow(qPrintable(QString::number(row++))) << QString::fromUtf16(text);
    // An unpaired high surrogate and an unpaired low surrogate, placed where pairs would be
    // expected.
    const QChar high(0xD800);
    const QChar low(0xDC00);
    QTest::newRow("stray halves of pairs")
        << QStringLiteral(u"第一章%1\n第二 %2\n%1第三章\n第四 _").arg(high).arg(low);
}

void TestHeadingReference::sameHeadingsInTheCorpus()
{
    QFETCH(QString, text);
    QCOMPARE(describe(scanAll(text)), describe(regExpHeadings(text)));
}

// Every code unit as the space before the heading, in the number, as the
// last word of a number-and-name heading, and as the name itself.
void TestHeadingReference::sameHeadingsForEveryCharacterInEachPlace()
{
    // The five places are before 第, inside the number, as the word after a number, as a one-unit
    // number, and in front of a name.
    const QString places[] = {
        QStringLiteral(u"%1第一章"), QStringLiteral(u"第一%1章"), QStringLiteral(u"第一 %1"),
        QStringLiteral(u"第%1 名"), QStringLiteral(u"第一 %1名"),
    };
    // Every value from 0 to 0xFFFF, surrogates included, goes into each of the five places, which
    // makes 327,680 comparisons; QFAIL stops at the first mismatch.
    for (uint c = 0; c <= 0xFFFF; ++c) {
        for (const QString &place : places) {
            const QString text = place.arg(QChar(char16_t(c)));
            const QString got = describe(scanAll(text));
            const QString expected = describe(regExpHeadings(text));
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("text %1: %2 instead of %3").arg(hex(text), got, expected)));
        }
    }
}

void TestHeadingReference::sameHeadingsOnRandomLines()
{
    // 第 and the space appear twice each, so they are drawn twice as often and more lines look like
    // headings.
    const QStringList alphabet = {
        QStringLiteral(u"第"), QStringLiteral(u"第"), QStringLiteral(u"一"), QStringLiteral(u"十"),
        QStringLiteral(u"〇"), QStringLiteral(u"7"), QStringLiteral(u"章"), QStringLiteral(u"回"),
        QStringLiteral(u"节"), QStringLiteral(u"卷"), QStringLiteral(u"楔"), QStringLiteral(u"a"),
        QStringLiteral(u"_"), QStringLiteral(u" "), QStringLiteral(u" "), QStringLiteral(u"\t"),
        QStringLiteral(u"　"), QStringLiteral(u"\u00A0"), QStringLiteral(u"\u0085"),
        QStringLiteral(u"\u180E"), QStringLiteral(u"\u200B"), QStringLiteral(u"\u2028"),
        QStringLiteral(u"\u0301"), QStringLiteral(u"\u0870"), QStringLiteral(u"０"),
        QStringLiteral(u"\U00020000"), QString(QChar(0xD800)), QStringLiteral(u"，"),
        QStringLiteral(u"\n"),
    };
    // The seed is fixed, so a failing text comes back the same on every run.
    QRandomGenerator random(20261213);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        // Each line has 1 to 23 alphabet entries; \U00020000 is two code units, so a line can hold
        // more units than entries.
        const int length = random.bounded(1, 24);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        const QString got = describe(scanAll(text));
        const QString expected = describe(regExpHeadings(text));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("text %1: %2 instead of %3").arg(hex(text), got, expected)));
    }
}

QTEST_MAIN(TestHeadingReference)
#include "tst_headingreference.moc"
