/*
 * Tests chapter-heading detection in ParseContentThread and the thread that runs it. The static
 * ParseContentThread::scan is checked with both heading sets, Usual and More, against several
 * sources: hand-written tables of lines, the chapter titles of classic novels, and
 * documentChapters(text), which acts as a second implementation on fixed and random texts. The
 * later tests drive a ParseContentThread instance that holds pointers to a text and a result list.
 * They check that parse() fills the list only with a finished result, that a new parse() clears
 * the list and replaces the old run, that stop() drops the result, that finish() hands the list
 * over at once, and that a null text gives nothing.
 */
#include "documentchapters.h"

#include "book/parsecontentthread.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QtTest>

#include <algorithm>
#include <tuple>

namespace {

// Runs the scan on the calling thread with a stop flag that is never raised, so every scan runs to
// the end of the text. The default is the Usual heading set, which is what most tests compare
// against.
QList<Content> scanAll(const QString &text,
                       ParseContentThread::Headings headings = ParseContentThread::Headings::Usual)
{
    // The flag is const and false, so scan has no way to be asked to stop midway.
    const std::atomic<bool> never{false};
    return ParseContentThread::scan(text, never, headings);
}

// Flattens a list into one string of "title@offset" entries joined by " | ", with " invalid" added
// for records whose valid flag is false. QCOMPARE on two such strings then shows both lists
// readably when they differ. For example, {第一章, 5, true} becomes "第一章@5".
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
    // The prose line starts with 第二天 and holds 第一章 in mid-line, so each of its 20 copies has to be
    // rejected. A book of n chapters therefore yields exactly n headings.
    const QString prose = QStringLiteral(u"　　第二天清晨，他说第一章不算，%1。\n").arg(tag);
    for (int i = 1; i <= chapters; ++i) {
        // Each heading is indented by two ideographic spaces and numbered with Arabic digits, a
        // form the Usual set accepts.
        text += QStringLiteral(u"　　第%1章 %2\n").arg(i).arg(tag);
        for (int line = 0; line < 20; ++line)
            text += prose;
    }
    return text;
}

} // namespace

// Registers QList<Content> with Qt's meta-type system so it can be carried in a QVariant.
Q_DECLARE_METATYPE(QList<Content>)

class TestChapterParser : public QObject
{
    Q_OBJECT
private slots:
    // Each slot ending in _data fills a QTest table, and the slot of the same name without the
    // suffix runs once for each of its rows.
    void headingLines_data();
    void headingLines();
    void moreHeadingsAddToTheUsualOnes();
    void classicNovelsKeepEveryHeading_data();
    void classicNovelsKeepEveryHeading();
    void recordTrimsTitleAndPointsAtDi();
    void parserMatchesDocumentSearch_data();
    void parserMatchesDocumentSearch();
    void parserMatchesDocumentSearchOnRandomText();
    void patternSpaceIsAlwaysQCharSpace_data();
    void patternSpaceIsAlwaysQCharSpace();
    void threadHandsOverOnlyFinishedList();
    void reparseLeavesOnlyNewChapters();
    void stopDropsRunningParse();
    void finishHandsOverWithoutTheEventLoop();
    void nullTextYieldsNothing();
};

void TestChapterParser::headingLines_data()
{
    // Each row gives a line together with whether the Usual set and whether the More set should
    // find it as a heading. Every row true for Usual is also true for More.
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("heading");
    QTest::addColumn<bool>("moreHeading");

    // A title of n characters after "番外 ", each beyond the basic plane.
    const auto wideTitle = [](int n) {
        QString title = QStringLiteral(u"番外 ");
        for (int i = 0; i < n; ++i)
            title += QString::fromUcs4(U"\U00020000", 1);
        return title;
    };
    // "序章 " is 3 characters, so longTitle has exactly 40. Adding 起 makes 41, which is rejected.
    // wideTitle(37) also has 40 characters but 77 UTF-16 units and is still accepted, while
    // wideTitle(38) reaches 41 characters.
    const QString longTitle = QStringLiteral(u"序章 ") + QString(37, QChar(u'风'));

    const std::tuple<QString, bool, bool> rows[] = {
        // The usual forms, found alike with the other forms or without.
        {QStringLiteral(u"第一百零八章"), true, true},
        {QStringLiteral(u"第 12 章"), true, true},
        {QStringLiteral(u"第12回"), true, true},
        {QStringLiteral(u"第 三 节"), true, true},
        {QStringLiteral(u"第三卷"), true, true},
        {QStringLiteral(u"第一 楔子"), true, true},
        {QStringLiteral(u"第〇章 序"), true, true},
        {QStringLiteral(u"第一千零二章 归途，以及一个很长很长的标题，长到超过了四十个字也一样算作章节标题的那种"), true, true},
        {QStringLiteral(u"　 \t第九章"), true, true},
        {QStringLiteral(u"第一"), false, false},
        {QStringLiteral(u"第二天清晨"), false, false},
        {QStringLiteral(u"他说第一章"), false, false},
        {QStringLiteral(u"第章"), false, false},
        // Sentences that begin like headings, and headings that look a little like them.
        {QStringLiteral(u"第四回中既将薛家母子在荣府内寄居等事略已表明，此回则暂不能写矣．"), false, false},
        {QStringLiteral(u"第三章已经写完了，明天再写第四章。"), false, false},
        {QStringLiteral(u"第二回合，两人又战了三十回合。"), false, false},
        {QStringLiteral(u"第三节课是数学课。"), false, false},
        {QStringLiteral(u"第一回合"), false, false},
        {QStringLiteral(u"第两章就写到这里吧！"), false, false},
        {QStringLiteral(u"第一回甄士隐梦幻识通灵，贾雨村风尘怀闺秀"), true, true},
        {QStringLiteral(u"第一回 宴桃园豪杰三结义，斩黄巾英雄首立功。"), true, true},
        {QStringLiteral(u"第十章：他走了。"), true, true},
        {QStringLiteral(u"第十章（上）"), true, true},
        {QStringLiteral(u"第三节课"), false, false},
        // Other numerals before 章 and 卷.
        {QStringLiteral(u"第两章"), false, true},
        {QStringLiteral(u"第壹章"), false, true},
        {QStringLiteral(u"第贰拾叁章 夜雨"), false, true},
        {QStringLiteral(u"第两百零一章 重逢"), false, true},
        {QStringLiteral(u"第１２章 归途"), false, true},
        {QStringLiteral(u"　　第３章"), false, true},
        {QStringLiteral(u"第１２卷 北境"), false, true},
        {QStringLiteral(u"第伍卷"), false, true},
        {QStringLiteral(u"第两天"), false, false},
        // 卷 and a number.
        {QStringLiteral(u"卷一 潜龙在渊"), false, true},
        {QStringLiteral(u"卷十二"), false, true},
        {QStringLiteral(u"卷３：风雪"), false, true},
        {QStringLiteral(u"卷起袖子就干"), false, false},
        {QStringLiteral(u"卷一卷铺盖走人"), false, false},
        // Front and back matter.
        {QStringLiteral(u"序章"), false, true},
        {QStringLiteral(u"序章 风起云涌"), false, true},
        {QStringLiteral(u"　　序言"), false, true},
        {QStringLiteral(u"楔子：血月之夜"), false, true},
        {QStringLiteral(u"引子"), false, true},
        {QStringLiteral(u"前言"), false, true},
        {QStringLiteral(u"尾声 归来"), false, true},
        {QStringLiteral(u"后记"), false, true},
        {QStringLiteral(u"番外一 林家小姐"), false, true},
        {QStringLiteral(u"番外 3"), false, true},
        {QStringLiteral(u"番外篇：春日"), false, true},
        {QStringLiteral(u"番外２·雪夜"), false, true},
        {QStringLiteral(u"序章是他写得最好的一段"), false, false},
        {QStringLiteral(u"序章，他改了三遍。"), false, false},
        {QStringLiteral(u"尾声 渐渐消失在风里，他回头看了一眼。"), false, false},
        {QStringLiteral(u"前言不搭后语地说了半天"), false, false},
        {QStringLiteral(u"后记得他说过的话"), false, false},
        {QStringLiteral(u"他翻到序章"), false, false},
        {QStringLiteral(u"“序章？”"), false, false},
        // At most forty characters, whatever their width in UTF-16.
        {longTitle, false, true},
        {longTitle + QChar(u'起'), false, false},
        {wideTitle(37), false, true},
        {wideTitle(38), false, false},
        // English chapter lines.
        {QStringLiteral(u"Chapter 1"), false, true},
        {QStringLiteral(u"Chapter 12: The Return"), false, true},
        {QStringLiteral(u"CHAPTER 7 Homecoming"), false, true},
        {QStringLiteral(u"  Chapter 3"), false, true},
        {QStringLiteral(u"chapter 1"), false, false},
        {QStringLiteral(u"Chapter one"), false, false},
        {QStringLiteral(u"Chapters 1 to 3 were dull"), false, false},
        {QStringLiteral(u"Chapter1"), false, false},
    };
    // Each row is named by its own line in UTF-8, so a failure report shows the text that failed.
    for (const auto &[line, heading, moreHeading] : rows)
        QTest::newRow(line.toUtf8().constData()) << line << heading << moreHeading;
}

void TestChapterParser::headingLines()
{
    QFETCH(QString, line);
    QFETCH(bool, heading);
    QFETCH(bool, moreHeading);
    const QString before = QStringLiteral(u"简介\n");
    // The line sits between a line before it and one after it, so it is tested as a middle line.
    // Its expected offset is before.size() plus its leading white space.
    const QString text = before + line + QStringLiteral(u"\n正文");
    const int first = int(std::find_if(line.begin(), line.end(), [](QChar c) { return !c.isSpace(); }) - line.begin());
    for (const auto headings : {ParseContentThread::Headings::Usual, ParseContentThread::Headings::More}) {
        const bool expected = headings == ParseContentThread::Headings::More ? moreHeading : heading;
        const QList<Content> found = scanAll(text, headings);
        // The surrounding lines must never match, so a table row yields either exactly one heading
        // or none.
        QCOMPARE(found.size(), expected ? 1 : 0);
        if (expected) {
            // The stored title is the line without its leading and trailing white space, while the
            // offset points at its first visible character.
            QCOMPARE(found.first().title, line.trimmed());
            QCOMPARE(found.first().offset, int(before.size()) + first);
            QVERIFY(found.first().valid);
        }
    }
}

void TestChapterParser::classicNovelsKeepEveryHeading_data()
{
    // Each row holds headings in book order and prose lines that start with 第 but must not be
    // found.
    QTest::addColumn<QStringList>("headings");
    QTest::addColumn<QStringList>("sentences");

    // The first chapter titles of the four classic novels as their plain
    // text editions give them, and lines of their prose (or of the kind)
    // that begin with 第.
    QTest::newRow("红楼梦") << QStringList{
        QStringLiteral(u"第一回　甄士隐梦幻识通灵　贾雨村风尘怀闺秀"),
        QStringLiteral(u"第二回　贾夫人仙逝扬州城　冷子兴演说荣国府"),
        QStringLiteral(u"第三回　贾雨村夤缘复旧职　林黛玉抛父进京都"),
        QStringLiteral(u"第四回　薄命女偏逢薄命郎　葫芦僧乱判葫芦案"),
        QStringLiteral(u"第五回　游幻境指迷十二钗　饮仙醪曲演红楼梦"),
        QStringLiteral(u"第一百二十回　甄士隐详说太虚情　贾雨村归结红楼梦"),
    } << QStringList{
        QStringLiteral(u"第四回中既将薛家母子在荣府内寄居等事略已表明，此回则暂不能写矣．"),
        QStringLiteral(u"第二日，贾母又命人来请。"),
    };
    QTest::newRow("三国演义") << QStringList{
        QStringLiteral(u"第一回 宴桃园豪杰三结义 斩黄巾英雄首立功"),
        QStringLiteral(u"第二回 张翼德怒鞭督邮 何国舅谋诛宦竖"),
        QStringLiteral(u"第三回 议温明董卓叱丁原 馈金珠李肃说吕布"),
        QStringLiteral(u"第四回 废汉帝陈留为皇 谋董贼孟德献刀"),
        QStringLiteral(u"第一百二十回 荐杜预老将献新谋 降孙皓三分归一统"),
    } << QStringList{
        QStringLiteral(u"第二回合，两人又战了三十回合。"),
        QStringLiteral(u"第三回合又败了下去，关公大怒！"),
    };
    QTest::newRow("西游记") << QStringList{
        QStringLiteral(u"第一回　灵根孕育源流出　心性修持大道生"),
        QStringLiteral(u"第二回　悟彻菩提真妙理　断魔归本合元神"),
        QStringLiteral(u"第三回　四海千山皆拱伏　九幽十类尽除名"),
        QStringLiteral(u"第一百回　径回东土　五圣成真"),
    } << QStringList{
        QStringLiteral(u"第三节课是数学课。"),
        QStringLiteral(u"第一等好汉，俺老孙也！"),
    };
    QTest::newRow("水浒传") << QStringList{
        QStringLiteral(u"第一回　张天师祈禳瘟疫　洪太尉误走妖魔"),
        QStringLiteral(u"第二回　王教头私走延安府　九纹龙大闹史家村"),
        QStringLiteral(u"第三回　史大郎夜走华阴县　鲁提辖拳打镇关西"),
        QStringLiteral(u"第七十一回　忠义堂石碣受天文　梁山泊英雄排座次"),
    } << QStringList{
        QStringLiteral(u"第三章已经写完了，明天再写第四章。"),
        QStringLiteral(u"第十回中林冲风雪山神庙一段，最是好看。"),
    };
}

// Every heading of a book made of the titles with prose between them is
// found, in order, and none of the sentences.
void TestChapterParser::classicNovelsKeepEveryHeading()
{
    QFETCH(QStringList, headings);
    QFETCH(QStringList, sentences);
    // The opening prose line keeps the first heading away from offset 0.
    QString text = QStringLiteral(u"　　话说天下大势，分久必合，合久必分。\n");
    QList<Content> expected;
    for (int i = 0; i < headings.size(); ++i) {
        // The expected offset is the text size just before the heading is appended, because
        // headings are added unindented at the start of a line.
        expected.append(Content{headings.at(i), int(text.size()), true});
        text += headings.at(i) + QStringLiteral(u"\n　　却说那日天色已晚。\n");
        // Sentences are reused by i % sentences.size(). With 6 headings and 2 sentences, each
        // sentence appears 3 times.
        text += sentences.at(i % sentences.size()) + QStringLiteral(u"\n　　次日又行了一程。\n");
    }
    // The classic titles must come out the same from the Usual set, the More set and
    // documentChapters.
    QCOMPARE(describe(scanAll(text)), describe(expected));
    QCOMPARE(describe(scanAll(text, ParseContentThread::Headings::More)), describe(expected));
    QCOMPARE(describe(documentChapters(text)), describe(expected));
}

// A book of many forms keeps them in text order, and its usual headings
// are the same whichever forms are asked for.
void TestChapterParser::moreHeadingsAddToTheUsualOnes()
{
    // Besides headings of every form, the text holds a title line, an author line and an indented
    // prose line with 序章 in mid-sentence, none of which may be found.
    const QString text = QStringLiteral(
        u"《山海》\n作者：某人\n\n前言\n　　写在前面的话。\n楔子 血月\n　　正文。\n卷一 潜龙\n"
        u"第一章 风起\n　　序章的故事到此为止。\n第二章 云涌\n　　正文。\n第３章 雨落\n卷二\n第贰拾章 归来\n"
        u"　　正文。\n尾声\n番外一 春日\nChapter 1: Spring\n后记\n");
    const QList<Content> usual = scanAll(text, ParseContentThread::Headings::Usual);
    const QList<Content> more = scanAll(text, ParseContentThread::Headings::More);
    QStringList titles;
    for (const Content &c : more)
        titles << c.title;
    // The More set returns all forms in the order they occur in the text, not grouped by form.
    QCOMPARE(titles, QStringList({QStringLiteral(u"前言"), QStringLiteral(u"楔子 血月"), QStringLiteral(u"卷一 潜龙"),
                                  QStringLiteral(u"第一章 风起"), QStringLiteral(u"第二章 云涌"), QStringLiteral(u"第３章 雨落"),
                                  QStringLiteral(u"卷二"), QStringLiteral(u"第贰拾章 归来"), QStringLiteral(u"尾声"),
                                  QStringLiteral(u"番外一 春日"), QStringLiteral(u"Chapter 1: Spring"),
                                  QStringLiteral(u"后记")}));
    // Each offset must point at the title's first character in the text.
    for (const Content &c : more)
        QCOMPARE(text.mid(c.offset, c.title.size()), c.title);
    // scanAll without a heading set must equal the Usual set, which must in turn equal
    // documentChapters.
    QCOMPARE(describe(usual), describe(scanAll(text)));
    QCOMPARE(describe(usual), describe(documentChapters(text)));
    // Every Usual heading must also be in the More list at the same offset.
    for (const Content &c : usual)
        QVERIFY(std::any_of(more.begin(), more.end(), [&](const Content &m) { return m.offset == c.offset; }));
}

void TestChapterParser::recordTrimsTitleAndPointsAtDi()
{
    // "第一卷 开始\n" is 7 units and "序\n" is 2, so the indented 第一章 line starts at 9. Its two
    // ideographic spaces put 第 at 11. The lone 序 line is not a Usual heading, so exactly 3
    // headings are found.
    const QString text = QStringLiteral(u"第一卷 开始\n序\n　　第一章 风起　\n正文\n第2章\n");
    const QList<Content> found = scanAll(text);
    QCOMPARE(found.size(), 3);
    QCOMPARE(found.at(0).title, QStringLiteral(u"第一卷 开始"));
    QCOMPARE(found.at(0).offset, 0);
    // The trailing ideographic space is trimmed from the title.
    QCOMPARE(found.at(1).title, QStringLiteral(u"第一章 风起"));
    QCOMPARE(found.at(1).offset, 11);
    QCOMPARE(found.at(2).title, QStringLiteral(u"第2章"));
    QCOMPARE(found.at(2).offset, text.lastIndexOf(QStringLiteral(u"第")));
}

void TestChapterParser::parserMatchesDocumentSearch_data()
{
    // Only the text is given for each row. The test checks that scan and documentChapters agree,
    // not a fixed list.
    QTest::addColumn<QString>("text");

    QTest::newRow("full-width indents") << QStringLiteral(u"　　第一章 风起\n　　正文\n　　第二章 云涌\n");
    QTest::newRow("heading on first line") << QStringLiteral(u"第一章\n正文");
    QTest::newRow("indented first line") << QStringLiteral(u"  第一章\n正文");
    QTest::newRow("empty lines") << QStringLiteral(u"\n\n第一章\n\n\n第二章\n\n");
    QTest::newRow("space-joined alternative") << QStringLiteral(u"第一 楔子\n第一\n第一 \n第 十 尾声");
    QTest::newRow("not headings") << QStringLiteral(u"第二天清晨\n他读到第一章\n第两章");
    QTest::newRow("heading mid-line") << QStringLiteral(u"序 第一章 开始\n  又 第二回\n");
    QTest::newRow("no line feed at end") << QStringLiteral(u"正文\n第三节");
    // Separators other than \n are mixed in, so both implementations must split lines the same
    // way.
    QTest::newRow("paragraph separators") << QStringLiteral(u"正文\u2029第一章\u2028第二章\n\uFDD0第三章\uFDD1第四章");
    // No-break space and U+0085 are probed both before a heading and inside one.
    QTest::newRow("no-break and odd spaces") << QStringLiteral(u"\u00A0第一章\n\u0085第二章\n\t\u3000第三章\n第\u00A0四\u00A0章");
    QTest::newRow("long word tail") << QStringLiteral(u"第一 一二三四五六七八九十一二三四五六七八九十\n第二 abc_123");
    // A null QString and a text of only line feeds are two different empty inputs.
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
    // 第 and \n each appear three times in the alphabet, so random texts often hold heading starts
    // and line breaks.
    const QString alphabet = QStringLiteral(
        u"第第第一二十百零〇0 9章回节卷天楔子a_ \t　\u00A0\u0085\u2028\u2029\uFDD0\n\n\n");
    // A fixed seed makes every run test the same 400 texts, so a failure can be reproduced.
    QRandomGenerator random(20240601);
    for (int round = 0; round < 400; ++round) {
        QString text;
        // bounded(1, 120) gives lengths from 1 to 119.
        const int length = random.bounded(1, 120);
        for (int i = 0; i < length; ++i)
            text += alphabet.at(random.bounded(alphabet.size()));
        const QString got = describe(scanAll(text));
        const QString expected = describe(documentChapters(text));
        // The failing text is printed as hex UTF-8 bytes, so invisible and separator characters
        // stay readable in the message.
        if (got != expected)
            QFAIL(qPrintable(QStringLiteral("text %1: %2 instead of %3")
                                 .arg(QString::fromLatin1(text.toUtf8().toHex(' ')), got, expected)));
    }
}

// The parser skips a line unless its first character after those
// QChar::isSpace() accepts can start a heading; that is only sound if the
// patterns' \\s accepts no others.
void TestChapterParser::patternSpaceIsAlwaysQCharSpace_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QStringList>("headings");
    // Each pattern gets one sample heading of each of its forms. The check has to match the sample
    // on its own before the prefix loop starts.
    QTest::newRow("usual") << ParseContentThread::headingPattern() << QStringList{QStringLiteral(u"第一章")};
    QTest::newRow("more") << ParseContentThread::moreHeadingPattern()
                          << QStringList{QStringLiteral(u"第１章"), QStringLiteral(u"卷一"), QStringLiteral(u"序章"),
                                         QStringLiteral(u"Chapter 1")};
}

void TestChapterParser::patternSpaceIsAlwaysQCharSpace()
{
    QFETCH(QString, pattern);
    QFETCH(QStringList, headings);
    const QRegularExpression heading(pattern);
    for (const QString &line : headings) {
        QVERIFY(heading.match(line).hasMatch());
        // Tries every UTF-16 code unit, lone surrogates included, as a single character in front
        // of the heading.
        for (uint c = 0; c <= 0xFFFF; ++c) {
            const QString s{QChar(char16_t(c))};
            // If the pattern still matches with c in front, c was accepted before the heading, so
            // QChar::isSpace must accept it too.
            if (heading.match(s + line).hasMatch() && !QChar::isSpace(c))
                QFAIL(qPrintable(QStringLiteral("U+%1 is \\s but not a space").arg(c, 4, 16, QLatin1Char('0'))));
        }
    }
}

void TestChapterParser::threadHandsOverOnlyFinishedList()
{
    // 20000 chapters make the parse run long enough for the loop below to watch the list while the
    // thread works.
    QString text = makeBook(20000, QStringLiteral("甲"));
    const QList<Content> expected = scanAll(text);
    QList<Content> list;
    // The parser keeps the pointers it is given, so the text and the list must outlive it.
    ParseContentThread parser(&text, &list);
    parser.parse(&text);
    QSet<int> sizesSeen;
    // Records the list size on each pass and processes events so that any queued hand-over can
    // reach this thread while the worker runs.
    while (!parser.isFinished()) {
        sizesSeen.insert(list.size());
        QCoreApplication::processEvents();
    }
    // The hand-over comes through the event loop after the thread has finished, so QTRY_COMPARE
    // keeps processing events until it lands.
    QTRY_COMPARE(list.size(), expected.size());
    // An empty list is the state before the hand-over. Any other size seen while the thread ran
    // would mean a partly built list.
    sizesSeen.remove(0);
    QVERIFY2(sizesSeen.isEmpty(), "the list was seen half-built");
    QCOMPARE(describe(list), describe(expected));
}

void TestChapterParser::reparseLeavesOnlyNewChapters()
{
    QString first = makeBook(20000, QStringLiteral("甲"));
    QString second = makeBook(7, QStringLiteral("乙"));
    // The stale entry shows that parse() clears whatever the list held.
    QList<Content> list{Content{QStringLiteral("stale"), 1, true}};
    ParseContentThread parser(&first, &list);
    parser.parse(&first);
    parser.parse(&second);
    // The list is checked right after the second parse() call returns, before any event is
    // processed.
    QVERIFY(list.isEmpty());
    QTRY_VERIFY(parser.isFinished() && list.size() == 7);
    // Anything the first parse left queued must not arrive later.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(describe(list), describe(scanAll(second)));
}

void TestChapterParser::stopDropsRunningParse()
{
    QString text = makeBook(20000, QStringLiteral("甲"));
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    parser.parse(&text);
    // stop() is called right after parse(). Once it returns, the thread must already be finished.
    parser.stop();
    QVERIFY(parser.isFinished());
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // Even after all posted events are delivered, the stopped run leaves the list empty.
    QVERIFY(list.isEmpty());
}

void TestChapterParser::finishHandsOverWithoutTheEventLoop()
{
    // Under the More set, 尾声 and 番外一 add two headings to the 20000, giving 20002.
    QString text = makeBook(20000, QStringLiteral("甲")) + QStringLiteral(u"尾声\n番外一 春日\n");
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    parser.parse(&text, ParseContentThread::Headings::More);
    // finish() returns with the list already filled, with no event processing in between.
    parser.finish();
    QCOMPARE(list.size(), 20002);
    QCOMPARE(describe(list), describe(scanAll(text, ParseContentThread::Headings::More)));
    // The queued hand-over that follows leaves the list as it is.
    QCoreApplication::processEvents();
    QCOMPARE(list.size(), 20002);
}

void TestChapterParser::nullTextYieldsNothing()
{
    QList<Content> list;
    // Both the constructor and parse() get a null text pointer.
    ParseContentThread parser(nullptr, &list);
    parser.parse(nullptr);
    QTRY_VERIFY(parser.isFinished());
    QCoreApplication::processEvents();
    QVERIFY(list.isEmpty());
}

// The test class has Q_OBJECT in this .cpp file, so its moc output is included after this line.
QTEST_MAIN(TestChapterParser)
#include "tst_chapterparser.moc"
