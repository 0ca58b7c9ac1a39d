/*
 * Builds reproducible test books from a seeded generator: the same seed and arguments always give
 * the same text. paragraph() fills a line from a pool of Han characters, full-width punctuation
 * and a few Latin words; generatedBook() puts such paragraphs under numbered chapter headings, and
 * generatedClassicNovel() under headings numbered in Chinese with CR LF line ends.
 */
#include "generatedbook.h"

#include <QRegularExpression>

namespace {

// A linear congruential generator modulo 2^32, where unsigned overflow wraps by definition; next()
// drops the low 8 bits of the state and needs bound > 0.
class Sequence
{
public:
    explicit Sequence(quint32 seed) : state(seed) {}
    int next(int bound)
    {
        state = state * 1664525u + 1013904223u;
        // With seed 1 the state becomes 1015568748, which shifted by 8 gives 3967065, and
        // next(290) returns 3967065 % 290 = 155.
        return int((state >> 8) % quint32(bound));
    }

private:
    quint32 state;
};

const QString Hanzi = QStringLiteral(
    "天地玄黄宇宙洪荒日月盈昃辰宿列张寒来暑往秋收冬藏闰余成岁律吕调阳云腾致雨露结为霜"
    "金生丽水玉出昆冈剑号巨阙珠称夜光果珍李柰菜重芥姜海咸河淡鳞潜羽翔龙师火帝鸟官人皇");
const QString Punctuation = QStringLiteral("，。；！？、“”");
const QString Words[] = {QStringLiteral("Qt"), QStringLiteral("ok"), QStringLiteral("WWW"),
                         QStringLiteral("2026"), QStringLiteral("iPhone")};

QString paragraph(Sequence &random)
{
    QString text = QStringLiteral("\u3000\u3000");
    // The target is 10 to 299 characters; with seed 1 the first paragraph aims at 10 + 155 = 165.
    const int length = 10 + random.next(290);
    while (text.length() < length) {
        // 1 in 20 picks adds a word, 2 in 20 a punctuation mark, and the rest a Han character; a
        // word can overshoot the target by up to 5 characters.
        const int pick = random.next(20);
        if (pick == 0)
            text += Words[random.next(5)];
        else if (pick < 3)
            text += Punctuation[random.next(Punctuation.length())];
        else
            text += Hanzi[random.next(Hanzi.length())];
    }
    return text + '\n';
}

} // namespace

QString generatedBook(int minLength, int paragraphsPerChapter, quint32 seed)
{
    Sequence random(seed);
    // A preface of a heading line and two paragraphs comes before the first chapter.
    QString text = QStringLiteral("序\n") + paragraph(random) + paragraph(random);
    // Length is checked only before each chapter, so the text ends after a whole chapter; a
    // minLength no longer than the preface gives no chapters at all.
    for (int chapter = 1; text.length() < minLength; ++chapter) {
        text += QStringLiteral("第%1章 ").arg(chapter);
        for (int i = 0; i < 4; ++i)
            text += Hanzi[random.next(Hanzi.length())];
        text += '\n';
        for (int i = 0; i < paragraphsPerChapter; ++i) {
            text += paragraph(random);
            // One paragraph in four is followed by a blank line.
            if (random.next(4) == 0)
                text += '\n';
        }
    }
    return text;
}

int generatedChapterCount(const QString &text)
{
    // Only headings match, because paragraphs start with full-width spaces and not with the
    // chapter marker.
    return text.count(QRegularExpression(QStringLiteral("^第\\d+章 "),
                                         QRegularExpression::MultilineOption));
}

namespace {

// Covers 0 to 999: 12 gives "十二", 20 gives "二十", 100 gives "一百", 105 gives "一百零五", and 110 gives
// "一百一十", since the tens digit is written once a hundreds digit precedes it.
QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral("零一二三四五六七八九");
    QString out;
    if (n >= 100) {
        out += digits.at(n / 100) + QStringLiteral("百");
        n %= 100;
        if (n == 0)
            return out;
        if (n < 10)
            return out + digits.at(0) + digits.at(n);
    }
    if (n >= 10) {
        if (n >= 20 || !out.isEmpty())
            out += digits.at(n / 10);
        out += QStringLiteral("十");
        n %= 10;
        if (n == 0)
            return out;
    }
    return out + digits.at(n);
}

QString hanzi(Sequence &random, int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += Hanzi[random.next(Hanzi.length())];
    return text;
}

} // namespace

QString generatedClassicNovel(const QList<int> &paragraphsPerChapter, quint32 seed)
{
    Sequence random(seed);
    QString text = QStringLiteral("石头新记\r\n\r\n");
    for (int chapter = 0; chapter < paragraphsPerChapter.size(); ++chapter) {
        // The two title parts each hold 4 to 8 characters and are separated by full-width spaces.
        text += QStringLiteral("第%1回\u3000%2\u3000%3\r\n")
                    .arg(chineseNumber(chapter + 1), hanzi(random, 4 + random.next(5)),
                         hanzi(random, 4 + random.next(5)));
        const int paragraphs = paragraphsPerChapter.at(chapter);
        // A chapter with no paragraphs gets one indented line of 12 characters and a full stop.
        if (paragraphs == 0)
            text += QStringLiteral("\u3000\u3000") + hanzi(random, 12) + QStringLiteral("。\r\n");
        for (int i = 0; i < paragraphs; ++i) {
            QString body = paragraph(random);
            // Removes the '\n' that paragraph() appends so the line can end in CR LF instead.
            body.chop(1);
            text += body + QStringLiteral("\r\n");
        }
    }
    return text;
}
