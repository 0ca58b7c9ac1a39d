#include "documentchapters.h"

#include "book/parsecontentthread.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

namespace {

QList<Content> scanAll(const QString &text)
{
    const std::atomic<bool> never{false};
    return ParseContentThread::scan(text, never);
}

QString describe(const QList<Content> &list)
{
    QStringList lines;
    for (const Content &c : list)
        lines << QStringLiteral("%1@%2%3").arg(c.title).arg(c.offset).arg(c.valid ? "" : " invalid");
    return lines.join(QLatin1String(" | "));
}

// A book with `chapters` headings, each followed by a few lines of prose.
QString makeBook(int chapters, const QString &tag)
{
    QString text;
    const QString prose = QStringLiteral(u"　　第二天清晨，他说第一章不算，%1。\n").arg(tag);
    for (int i = 1; i <= chapters; ++i) {
        text += QStringLiteral(u"　　第%1章 %2\n").arg(i).arg(tag);
        for (int line = 0; line < 20; ++line)
            text += prose;
    }
    return text;
}

} // namespace

Q_DECLARE_METATYPE(QList<Content>)

class TestChapterParser : public QObject
{
    Q_OBJECT
private slots:
    void headingLines_data();
    void headingLines();
    void recordTrimsTitleAndPointsAtDi();
    void parserMatchesDocumentSearch_data();
    void parserMatchesDocumentSearch();
    void parserMatchesDocumentSearchOnRandomText();
    void patternSpaceIsAlwaysQCharSpace();
    void threadHandsOverOnlyFinishedList();
    void reparseLeavesOnlyNewChapters();
    void stopDropsRunningParse();
    void nullTextYieldsNothing();
};

void TestChapterParser::headingLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("heading");

    const std::pair<const char16_t *, bool> rows[] = {
        {u"第一百零八章", true},
        {u"第 12 章", true},
        {u"第12回", true},
        {u"第 三 节", true},
        {u"第三卷", true},
        {u"第一 楔子", true},
        {u"第〇章 序", true},
        {u"第一", false},
        {u"第二天清晨", false},
        {u"他说第一章", false},
        {u"第两章", false},
        {u"第壹章", false},
        {u"第章", false},
        {u"　 \t第九章", true},
    };
    for (const auto &[line, heading] : rows)
        QTest::newRow(QString::fromUtf16(line).toUtf8().constData()) << QString::fromUtf16(line) << heading;
}

void TestChapterParser::headingLines()
{
    QFETCH(QString, line);
    QFETCH(bool, heading);
    const QString text = QStringLiteral(u"前言\n") + line + QStringLiteral(u"\n正文");
    const QList<Content> found = scanAll(text);
    QCOMPARE(found.size(), heading ? 1 : 0);
    if (heading) {
        QCOMPARE(found.first().title, line.trimmed());
        QCOMPARE(found.first().offset, 3 + line.indexOf(QStringLiteral(u"第")));
        QVERIFY(found.first().valid);
    }
}

void TestChapterParser::recordTrimsTitleAndPointsAtDi()
{
    const QString text = QStringLiteral(u"第一卷 开始\n序\n　　第一章 风起　\n正文\n第2章\n");
    const QList<Content> found = scanAll(text);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).title, QStringLiteral(u"第一卷 开始"));
    QCOMPARE(found.at(0).offset, 0);
    QCOMPARE(found.at(1).title, QStringLiteral(u"第一章 风起"));
    QCOMPARE(found.at(1).offset, 11);
    QCOMPARE(found.at(2).title, QStringLiteral(u"第2章"));
    QCOMPARE(found.at(2).offset, text.lastIndexOf(QStringLiteral(u"第")));
}

void TestChapterParser::parserMatchesDocumentSearch_data()
{
    QTest::addColumn<QString>("text");

    QTest::newRow("full-width indents") << QStringLiteral(u"　　第一章 风起\n　　正文\n　　第二章 云涌\n");
    QTest::newRow("heading on first line") << QStringLiteral(u"第一章\n正文");
    QTest::newRow("indented first line") << QStringLiteral(u"  第一章\n正文");
    QTest::newRow("empty lines") << QStringLiteral(u"\n\n第一章\n\n\n第二章\n\n");
    QTest::newRow("space-joined alternative") << QStringLiteral(u"第一 楔子\n第一\n第一 \n第 十 尾声");
    QTest::newRow("not headings") << QStringLiteral(u"第二天清晨\n他读到第一章\n第两章");
    QTest::newRow("heading mid-line") << QStringLiteral(u"序 第一章 开始\n  又 第二回\n");
    QTest::newRow("no line feed at end") << QStringLiteral(u"正文\n第三节");
    QTest::newRow("paragraph separators") << QStringLiteral(u"正文\u2029第一章\u2028第二章\n\uFDD0第三章\uFDD1第四章");
    QTest::newRow("no-break and odd spaces") << QStringLiteral(u"\u00A0第一章\n\u0085第二章\n\t\u3000第三章\n第\u00A0四\u00A0章");
    QTest::newRow("long word tail") << QStringLiteral(u"第一 一二三四五六七八九十一二三四五六七八九十\n第二 abc_123");
    QTest::newRow("empty") << QString();
    QTest::newRow("only line feeds") << QStringLiteral("\n\n\n");
}

void TestChapterParser::parserMatchesDocumentSearch()
{
    QFETCH(QString, text);
    QCOMPARE(describe(scanAll(text)), describe(documentChapters(text)));
}

void TestChapterParser::parserMatchesDocumentSearchOnRandomText()
{
    const QString alphabet = QStringLiteral(
        u"第第第一二十百零〇0 9章回节卷天楔子a_ \t　\u00A0\u0085\u2028\u2029\uFDD0\n\n\n");
    QRandomGenerator random(20240601);
    for (int round = 0; round < 400; ++round) {
        QString text;
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        const QString got = describe(scanAll(text));
        const QString expected = describe(documentChapters(text));
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("text %1: %2 instead of %3")
                                 .arg(QString::fromLatin1(text.toUtf8().toHex(' ')), got, expected)));
    }
}

// The parser skips a line unless "第" follows nothing but QChar::isSpace()
// characters; that is only sound if the pattern's \s accepts no others.
void TestChapterParser::patternSpaceIsAlwaysQCharSpace()
{
    const QRegularExpression heading(ParseContentThread::headingPattern());
    for (uint c = 0; c <= 0xFFFF; ++c) {
        const QString s{QChar(char16_t(c))};
        if (heading.match(s + QStringLiteral(u"第一章")).hasMatch() && !QChar::isSpace(c))
            QFAIL(qPrintable(QStringLiteral("U+%1 is \\s but not a space").arg(c, 4, 16, QLatin1Char('0'))));
    }
}

void TestChapterParser::threadHandsOverOnlyFinishedList()
{
    QString text = makeBook(20000, QStringLiteral("甲"));
    const QList<Content> expected = scanAll(text);
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    parser.parse(&text);
    QSet<int> sizesSeen;
    while (!parser.isFinished()) {
        sizesSeen.insert(list.size());
        QCoreApplication::processEvents();
    }
    QTRY_COMPARE(list.size(), expected.size());
    sizesSeen.remove(0);
    QVERIFY2(sizesSeen.isEmpty(), "the list was seen half-built");
    QCOMPARE(describe(list), describe(expected));
}

void TestChapterParser::reparseLeavesOnlyNewChapters()
{
    QString first = makeBook(20000, QStringLiteral("甲"));
    QString second = makeBook(7, QStringLiteral("乙"));
    QList<Content> list{Content{QStringLiteral("stale"), 1, true}};
    ParseContentThread parser(&first, &list);
    parser.parse(&first);
    parser.parse(&second);
    QVERIFY(list.isEmpty());
    QTRY_VERIFY(parser.isFinished() && list.size() == 7);
    // Anything the first parse left queued must not arrive later.
    QTest::qWait(50);
    QCOMPARE(describe(list), describe(scanAll(second)));
}

void TestChapterParser::stopDropsRunningParse()
{
    QString text = makeBook(20000, QStringLiteral("甲"));
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    parser.parse(&text);
    parser.stop();
    QVERIFY(parser.isFinished());
    QTest::qWait(50);
    QVERIFY(list.isEmpty());
}

void TestChapterParser::nullTextYieldsNothing()
{
    QList<Content> list;
    ParseContentThread parser(nullptr, &list);
    parser.parse(nullptr);
    QTRY_VERIFY(parser.isFinished());
    QCoreApplication::processEvents();
    QVERIFY(list.isEmpty());
}

QTEST_MAIN(TestChapterParser)
#include "tst_chapterparser.moc"
