/*
 * Builds a reproducible synthetic Chinese novel and reshapes copies of it for the encoding tests.
 * A Writer owns the seeded random generator, the ranked common characters and a 2^20-slot lookup
 * table built once from a Zipf-like weighting. generate drives the Writer through a title block
 * and chapters; each character is drawn in appendCharacter, with rare ones mixed in from two pools
 * built on first use. The three other NovelGenerator functions work on finished text: keepToGbk
 * maps characters GBK lacks onto GBK-only ideographs, scatterBeyondGbk plants a few four-byte
 * GB18030 characters, and firstBeyondGbk finds the first such character.
 */
#include "novelgenerator.h"

#include <QRandomGenerator>
#include <QSet>
#include <QStringList>
#include <QTextCodec>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// The most frequent characters of modern Chinese prose, most frequent first;
// the rest of GB2312 follows them in the rank order.
const char16_t *const FrequentCharacters =
    u"的一是不了在人有我他这个们中来上大为和国地到以说时要就出会可也你对生能而子那得于着下自之年过发后作里"
    u"用道行所然家种事成方多经么去法学如都同现当没动面起看定天分还进好小部其些主样理心她本前开但因只从想实"
    u"日军者意无力它与长把机十民第公此已工使情明性知全三又关点正业外将两高间由问很最重并物手应战向头文体政"
    u"美相见被利什二等产或新己制身果加西斯月话合回特代内信表化老给世位次度门任常先海通教儿原东声提立及比员"
    u"解水名真论处走义各入几口认条平系气题活尔更别打女变四神总何电数安少报才结反受目太量再感建务做接必场件"
    u"计管期市直德资命山金指克许统区保至队形社便空决治展马科司五基眼书非则听白却界达光放强即像难且权思王象"
    u"完设式色路记南品住告类求据程北边死张该交规万取拉格望觉术领共确传师观清今切院让识候带导争运笑飞风步改"
    u"收根干造言联持组每济车亲极林服快办议往元英士证近失转夫令准布始怎呢存未远叫台单影具罗字爱击流备兵连调"
    u"深商算质团集百需价花党华城石级整府离况亚请技际约示复病息究线似官火断精满支视消越器容照须九增研写称企"
    u"八功吗包片史委乎查轻易早曾除农找装广显吧阿李标谈吃图念六引历首医局突专费号尽另周较注语仅考落青随选列"
    u"武红响虽推势参希古众构房半节土投某案黑维革划敌致陈律足态护七兴派孩验责营星够章音跟志底站严巴例防族供"
    u"效续施留讲型料终答紧黄绝奇察母京段依批群项故按河米围江织害斗双境客纪采举杀攻父苏密低朝友诉止细愿千值"
    u"仍男钱破网热助倒育属坐帝限船脸职速刻乐否刚威毛状率甚独球般普怕弹校苦创假久错承印晚兰试股拿脑预谁益阳"
    u"若哪微尼继送急血惊伤素药适波夜省初喜卫源食险待述陆习置居劳财环排福纳欢雷警获模充负云停木游龙树疑层冷"
    u"洲冲射略范竟句室异激汉村哈策演简卡罪判担州静退既衣您宗积余痛检差富灵协角占配征修皮挥胜降阶审沉坚善妈"
    u"刘读啊超免压银买皇养伊怀执副乱抗犯追帮宣佛岁航优怪香著田铁控税左右份穿艺背阵草脚概恶块顿敢守酒岛托央"
    u"户烈洋哥索胡款靠评版宝座释景顾弟登货互付伯慢欧换闻危忙核暗姐介坏讨丽良序升监临亮露永呼味野架域沙掉括"
    u"舰鱼杂误湾吉减编楚肯测败屋跑梦散温困剑渐封救贵枪缺楼县尚毫移娘朋画班智亦耳恩短掌恐遗固席松秘谢鲁遇康"
    u"虑幸均销钟诗藏赶剧票损忽巨炮旧端探湖录叶春乡附吸予礼港雨呀板庭妇归睛饭额含顺输摇招婚脱补谓督毒油疗旅"
    u"泽材灭逐莫笔亡鲜词圣择寻厂睡博勒烟授诺伦岸奥唐卖俄炸载洛健堂旁宫喝借君禁阴园谋宋避抓荣姑孙逃牙束跳顶"
    u"玉镇雪午练迫爷篇肉嘴馆遍凡础洞卷坦牛宁纸诸训私庄祖丝翻暴森塔默握戏隐熟骨访弱蒙歌店鬼软典欲萨伙遭盘爸"
    u"扩盖弄雄稳忘亿刺拥徒姆杨齐赛趣曲刀床迎冰虚玩析窗醒妻透购替塞努休虎扬途侵刑绿兄迅套贸毕唯谷轮库迹尤竞"
    u"街促延震弃甲伟麻川申缓潜闪售灯针哲络抵朱埃抱鼓植纯夏忍页杰筑折郑贝尊吴秀混臣雅振染盛怒舞圆搞狂措姓残"
    u"秋培迷诚宽宇猛摆梅毁伸摩盟末乃悲拍丁赵";

// appendClause picks among these words using the array's element count.
const char *const LatinWords[] = {"John", "Mary", "Alice", "Kevin", "Tom", "Lucy", "iPhone", "NBA", "CEO", "OK",
                                  "VIP", "DNA", "Jack", "Rose", "Smith", "BOSS", "KTV", "WiFi", "App", "PK"};

// A repertoire of code points read from a GB18030 table: every two-byte
// code with a lead byte in [leadFirst, leadLast] and a trail byte in
// [trailFirst, 0xFE], keeping each step-th ideograph.
QVector<uint> gbIdeographs(int leadFirst, int leadLast, int trailFirst, int step)
{
    QTextCodec *codec = QTextCodec::codecForName("GB18030");
    QVector<uint> out;
    int n = 0;
    for (int lead = leadFirst; lead <= leadLast; ++lead) {
        for (int trail = trailFirst; trail <= 0xFE; ++trail) {
            // 0x7F is not a valid trail byte in GBK or GB18030.
            if (trail == 0x7F)
                continue;
            const char bytes[2] = {char(lead), char(trail)};
            const QString decoded = codec->toUnicode(bytes, 2);
            // Keeps only codes that decode to a single unit in U+4E00..U+9FA5. This drops
            // unassigned codes, symbols and anything the decoder replaces.
            if (decoded.size() != 1 || decoded.at(0).unicode() < 0x4E00 || decoded.at(0).unicode() > 0x9FA5)
                continue;
            // n counts every ideograph that passes the test above. Step 11 keeps the 1st, 12th,
            // 23rd and so on; step 1 keeps all of them.
            if (n++ % step == 0)
                out.append(decoded.at(0).unicode());
        }
    }
    return out;
}

// Common characters, in rank order: the frequent list, then the rest of
// GB2312's first and second level.
QVector<uint> rankedCharacters()
{
    // seen keeps only the first occurrence of each character, so the GB2312 scan does not repeat a
    // character that is already ranked.
    QVector<uint> ranked;
    QSet<uint> seen;
    for (const char16_t *c = FrequentCharacters; *c; ++c) {
        if (!seen.contains(*c)) {
            seen.insert(*c);
            ranked.append(*c);
        }
    }
    // Lead bytes 0xB0 to 0xF7 with trail bytes from 0xA1 are the GB2312 ideograph rows; they are
    // appended in code order.
    for (const uint c : gbIdeographs(0xB0, 0xF7, 0xA1, 1)) {
        if (!seen.contains(c)) {
            seen.insert(c);
            ranked.append(c);
        }
    }
    return ranked;
}

// Ideographs in GBK that GB2312 lacks (its lead bytes 0x81 to 0xA0): rare,
// but two bytes in GBK and GB18030 alike.
const QVector<uint> &gbkOnlyIdeographs()
{
    // Built once, on first use, and kept for the process; step 11 keeps every eleventh ideograph
    // of those rows.
    static const QVector<uint> pool = gbIdeographs(0x81, 0xA0, 0x40, 11);
    return pool;
}

// Extension A and B ideographs that every GB18030 table writes in four
// bytes (the few Extension A characters that later editions moved to two
// bytes lie outside these ranges).
const QVector<uint> &fourByteIdeographs()
{
    // Eight fixed ranges with 736 code points in all. The two ranges above U+FFFF need a surrogate
    // pair in a QString.
    static const QVector<uint> pool = [] {
        QVector<uint> out;
        const std::pair<uint, uint> ranges[] = {{0x3400, 0x343F}, {0x3500, 0x357F}, {0x3700, 0x377F},
                                                {0x3D00, 0x3D7F}, {0x4100, 0x413F}, {0x4500, 0x457F},
                                                {0x20000, 0x2003F}, {0x21000, 0x2101F}};
        for (const auto &range : ranges) {
            for (uint c = range.first; c <= range.second; ++c)
                out.append(c);
        }
        return out;
    }();
    return pool;
}

bool beyondGbk(uint c)
{
    // Extension A (U+3400..U+4DBF) or anything above the BMP; keepToGbk and firstBeyondGbk use
    // only this test.
    return (c >= 0x3400 && c <= 0x4DBF) || c >= 0x10000;
}

// Writes n in Chinese numerals for chapter headings. 12 gives 十二. For 105, the zero tens set zero,
// so 零 goes before 五: 一百零五. 20 gives 二十. 10005 gives 一万, then 零 because the rest is below 1000,
// then 五.
QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral(u"零一二三四五六七八九");
    static const QString units = QStringLiteral(u"个十百千");
    if (n >= 10000) {
        const int rest = n % 10000;
        QString out = chineseNumber(n / 10000) + QChar(0x4E07); // 万
        if (rest > 0)
            out += (rest < 1000 ? digits.left(1) : QString()) + chineseNumber(rest);
        return out;
    }
    if (n < 10)
        return digits.at(n);
    QString out;
    bool zero = false;
    for (int place = 3; place >= 0; --place) {
        int power = 1;
        for (int i = 0; i < place; ++i)
            power *= 10;
        const int digit = (n / power) % 10;
        // A zero digit matters only after a higher digit has been written; trailing zeros set the
        // flag, but nothing follows to use it.
        if (digit == 0) {
            zero = !out.isEmpty();
            continue;
        }
        if (zero)
            out += digits.at(0);
        zero = false;
        // "十二", not "一十二", below twenty.
        if (!(place == 1 && digit == 1 && n < 20))
            out += digits.at(digit);
        // units.at(0) is never written, because the ones place takes no unit.
        if (place > 0)
            out += units.at(place);
    }
    return out;
}

// Holds the growing text and every random choice that fills it. All draws come from m_random, so
// the same seed and the same call order give the same text.
class Writer
{
public:
    Writer(const NovelGenerator::Options &options)
        : m_random(options.seed)
        , m_ranked(rankedCharacters())
        , m_lateFrom(qint64(options.characters * options.lateFraction))
    {
        // A Zipf-shaped share per rank, looked up through a table of 2^20
        // slots, so that drawing a character takes one random number.
        const double exponent = 1.3;
        // Rank k weighs 1 / (k + 8)^1.3. Rank 0 gets about 1/14.9 and rank 92 gets 1/398, so the
        // top character is drawn about 27 times as often; the +8 flattens the head of the curve.
        QVector<double> cumulative(m_ranked.size());
        double sum = 0;
        for (int rank = 0; rank < m_ranked.size(); ++rank) {
            sum += 1.0 / std::pow(rank + 8.0, exponent);
            cumulative[rank] = sum;
        }
        // Each slot holds the first rank whose cumulative weight reaches the slot's midpoint, so a
        // rank owns slots in proportion to its weight. Ranks are stored in 16 bits, which works
        // while m_ranked stays under 65536 entries.
        m_slots.resize(1 << 20);
        int rank = 0;
        for (int slot = 0; slot < m_slots.size(); ++slot) {
            const double at = (slot + 0.5) / m_slots.size() * sum;
            while (rank + 1 < m_ranked.size() && cumulative[rank] < at)
                ++rank;
            m_slots[slot] = quint16(rank);
        }
    }

    QString &text() { return m_text; }

    void append(const QString &s) { m_text += s; }

    void appendCharacter()
    {
        const quint32 r = m_random.generate();
        // One character in 2048 is a rare one from GBK's extension, and from
        // the late part on as many again are beyond GBK.
        const quint32 rare = r >> 21;
        // r >> 21 leaves 11 bits, 0 to 2047, so rare == 0 has a 1 in 2048 chance. Before
        // m_lateFrom, rare == 1 falls through to a common character.
        if (rare == 0) {
            const QVector<uint> &pool = gbkOnlyIdeographs();
            m_text += QChar(pool.at(bounded(pool.size())));
            return;
        }
        if (rare == 1 && qint64(m_text.size()) >= m_lateFrom) {
            const QVector<uint> &pool = fourByteIdeographs();
            appendCodePoint(pool.at(bounded(pool.size())));
            return;
        }
        // The low 20 bits index the slot table, so the same draw also picks the common character.
        m_text += QChar(m_ranked.at(m_slots.at(int(r & 0xFFFFF))));
    }

    void appendCharacters(int count)
    {
        for (int i = 0; i < count; ++i)
            appendCharacter();
    }

    // Uniform in [0, n); chance(30) is true for 30 of its 100 outcomes.
    int bounded(int n) { return int(m_random.bounded(n)); }
    bool chance(int percent) { return bounded(100) < percent; }

    // A clause now and then opens with a number or a Latin name, as
    // "15岁" or "iPhone".
    void appendClause()
    {
        // Out of 1000 clauses, 40 start with a number from 1 to 2030 and one of ten counters, 15
        // start with a Latin word, and the rest start plainly. Every clause then has 2 to 12
        // characters.
        const int roll = bounded(1000);
        if (roll < 40)
            append(QString::number(1 + bounded(2030)) + QStringLiteral(u"年岁米个人块天次号层").at(bounded(10)));
        else if (roll < 55)
            append(QLatin1String(LatinWords[bounded(int(sizeof LatinWords / sizeof *LatinWords))]));
        appendCharacters(2 + bounded(11));
    }

    void appendSentence()
    {
        // A sentence has 1 to 4 clauses, joined 90 % by full-width commas and 10 % by enumeration
        // commas. It ends 80 % with a full stop, 8 % with an exclamation mark, 7 % with a question
        // mark and 5 % with an ellipsis.
        const int clauses = 1 + bounded(4);
        for (int i = 0; i < clauses; ++i) {
            if (i > 0)
                append(chance(90) ? QStringLiteral(u"，") : QStringLiteral(u"、"));
            appendClause();
        }
        const int end = bounded(100);
        append(end < 80 ? QStringLiteral(u"。")
               : end < 88 ? QStringLiteral(u"！")
               : end < 95 ? QStringLiteral(u"？")
                          : QStringLiteral(u"……"));
    }

    void appendParagraph()
    {
        append(QStringLiteral(u"　　"));
        // 65 % of paragraphs are narration of 1 to 5 sentences. 30 % are quoted speech of 1 to 3
        // sentences, 70 % of them led by a 2- to 4-character speaker. 5 % are a lone ellipsis or a
        // single clause.
        const int kind = bounded(100);
        if (kind < 65) {
            const int sentences = 1 + bounded(5);
            for (int i = 0; i < sentences; ++i)
                appendSentence();
        } else if (kind < 95) {
            if (chance(70)) {
                appendCharacters(2 + bounded(3));
                append(chance(50) ? QStringLiteral(u"说道：") : QStringLiteral(u"道："));
            }
            append(QStringLiteral(u"“"));
            const int sentences = 1 + bounded(3);
            for (int i = 0; i < sentences; ++i)
                appendSentence();
            append(QStringLiteral(u"”"));
        } else if (chance(50)) {
            append(QStringLiteral(u"……"));
        } else {
            appendClause();
            append(QStringLiteral(u"。"));
        }
        append(QStringLiteral("\r\n"));
    }

private:
    void appendCodePoint(uint c)
    {
        // A supplementary code point takes two QChars, so text sizes here count UTF-16 units, not
        // characters.
        if (c >= 0x10000) {
            m_text += QChar(QChar::highSurrogate(c));
            m_text += QChar(QChar::lowSurrogate(c));
        } else {
            m_text += QChar(c);
        }
    }

    QRandomGenerator m_random;
    QVector<uint> m_ranked;
    // Ranks into m_ranked, indexed by 20 random bits.
    QVector<quint16> m_slots;
    // Units of text after which four-byte characters may appear: characters * lateFraction, which
    // is 27,000,000 for the defaults.
    qint64 m_lateFrom;
    QString m_text;
};

} // namespace

// Writes a title, an author and a two-paragraph synopsis, then chapters until the text reaches
// options.characters units. Length is checked only between paragraphs, so the text can run up to
// one paragraph past the target.
QString NovelGenerator::generate(const Options &options)
{
    Writer writer(options);
    QString &text = writer.text();
    // The cap keeps the reservation within what an int-sized QString can take.
    text.reserve(int(std::min<qint64>(options.characters + 4096, 0x7FFFFFF0LL / 2)));

    writer.append(QStringLiteral(u"《"));
    writer.appendCharacters(4 + writer.bounded(3));
    writer.append(QStringLiteral(u"》\r\n作者："));
    writer.appendCharacters(2 + writer.bounded(2));
    writer.append(QStringLiteral(u"\r\n\r\n内容简介：\r\n"));
    writer.appendParagraph();
    writer.appendParagraph();
    writer.append(QStringLiteral("\r\n"));

    int chapter = 0;
    while (text.size() < options.characters) {
        ++chapter;
        if (chapter > 1)
            writer.append(QStringLiteral("\r\n"));
        writer.append(QStringLiteral(u"第%1章 ").arg(chineseNumber(chapter)));
        writer.appendCharacters(2 + writer.bounded(7));
        writer.append(QStringLiteral("\r\n"));
        // Each chapter aims for 2000 to 5999 more units and is cut short once the whole text is
        // long enough.
        const qint64 chapterEnd = text.size() + 2000 + writer.bounded(4000);
        while (text.size() < chapterEnd && text.size() < options.characters)
            writer.appendParagraph();
    }
    // text refers into the Writer, so the explicit move hands over its buffer instead of copying
    // it.
    return std::move(text);
}

// Each surrogate unit is replaced on its own, so a supplementary character becomes two GBK
// ideographs and the length stays the same. The replacement is the old code modulo the pool size,
// so it is the same on every run.
void NovelGenerator::keepToGbk(QString *text)
{
    const QVector<uint> &pool = gbkOnlyIdeographs();
    QChar *data = text->data();
    for (int i = 0; i < text->size(); ++i) {
        const uint c = data[i].unicode();
        if (QChar::isHighSurrogate(c) || QChar::isLowSurrogate(c) || beyondGbk(c))
            data[i] = QChar(pool.at(int(c % uint(pool.size()))));
    }
}

void NovelGenerator::scatterBeyondGbk(QString *text, int count, double firstFraction)
{
    const QVector<uint> &pool = fourByteIdeographs();
    const qint64 length = text->size();
    // From the last place back, so that a surrogate pair put in does not
    // move the places still to come.
    for (int i = count - 1; i >= 0; --i) {
        // With count 10 and firstFraction 0.08: i = 0 lands at 8 % of the text, i = 1 at 17.2 %,
        // and i = 9 at 90.8 %. length is the size before any insertion.
        const double share = firstFraction + (1.0 - firstFraction) * i / count;
        int at = int(share * length);
        // Skips units below U+4E00, such as ASCII, line ends and ideographic spaces, so that an
        // ideograph gets replaced. A place with no such unit after it is skipped.
        while (at < text->size() && text->at(at).unicode() < 0x4E00)
            ++at;
        if (at >= text->size())
            continue;
        // Multiplying i by a fixed constant spreads the picks over the pool, and they are the same
        // on every run.
        const uint c = pool.at(int((quint64(i) * 2654435761u) % uint(pool.size())));
        QString character;
        if (QChar::requiresSurrogates(c)) {
            character += QChar(QChar::highSurrogate(c));
            character += QChar(QChar::lowSurrogate(c));
        } else {
            character += QChar(c);
        }
        // A pair replacing one unit lengthens the text by one unit after at; the back-to-front
        // order makes this harmless.
        text->replace(at, 1, character);
    }
}

// Returns a UTF-16 index. A supplementary character is found by its high surrogate, and -1 means
// beyondGbk flags nothing in the text.
qint64 NovelGenerator::firstBeyondGbk(const QString &text)
{
    for (int i = 0; i < text.size(); ++i) {
        const uint c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) || beyondGbk(c))
            return i;
    }
    return -1;
}
