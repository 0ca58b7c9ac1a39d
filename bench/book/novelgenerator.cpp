#include "novelgenerator.h"

#include <QRandomGenerator>

namespace {

const QString &commonCharacters()
{
    static const QString chars = QStringLiteral(
        u"的一是不了人我在有他这为之大来以个中上们到说国和地也子时道出而要于就下得可你年生自会那后能对着事其里所去行过家十用发天如然作方成者多日都三小军二无同么经法当起与好看学进种将还分此心前面又定见只主没公从"
        u"已知两回向等长现问路走山水风云雨月花夜门手头眼声音剑刀马城王师兄弟父母娘姑娘少年老人先生弟子宗门修炼灵气丹药");
    return chars;
}

QString chineseNumber(int n)
{
    static const QString digits = QStringLiteral(u"零一二三四五六七八九");
    if (n < 10)
        return digits.at(n);
    QString out;
    const int hundreds = n / 100;
    const int tens = (n / 10) % 10;
    const int ones = n % 10;
    if (hundreds > 0)
        out += digits.at(hundreds % 10) + QStringLiteral(u"百");
    if (tens > 0)
        out += digits.at(tens) + QStringLiteral(u"十");
    else if (hundreds > 0 && ones > 0)
        out += digits.at(0);
    if (ones > 0)
        out += digits.at(ones);
    return out;
}

int utf8Length(QChar c)
{
    return c.unicode() < 0x80 ? 1 : (c.unicode() < 0x800 ? 2 : 3);
}

} // namespace

QString NovelGenerator::generate(qint64 utf8Bytes)
{
    QRandomGenerator random(7);
    const QString &chars = commonCharacters();
    const QString punctuation = QStringLiteral(u"，，，。。！？");
    QString text;
    text.reserve(int(utf8Bytes / 3 + 1024));
    qint64 bytes = 0;
    int chapter = 0;
    int sinceHeading = 1 << 30;
    auto append = [&](const QString &s) {
        text += s;
        for (const QChar c : s)
            bytes += utf8Length(c);
    };
    while (bytes < utf8Bytes) {
        if (sinceHeading > 2500 + random.bounded(3000)) {
            ++chapter;
            const QString number = chapter % 3 == 0 ? QString::number(chapter) : chineseNumber(chapter % 1000);
            append(QStringLiteral(u"　　第%1章 ").arg(number) + chars.mid(random.bounded(chars.size() - 4), 4)
                   + QStringLiteral("\r\n"));
            sinceHeading = 0;
        }
        QString paragraph = random.bounded(20) == 0 ? QStringLiteral(u"　　第二天清晨，") : QStringLiteral(u"　　");
        const int length = 40 + random.bounded(260);
        for (int i = 0; i < length; ++i) {
            paragraph += chars.at(random.bounded(chars.size()));
            if (random.bounded(12) == 0)
                paragraph += punctuation.at(random.bounded(punctuation.size()));
        }
        paragraph += QStringLiteral(u"。\r\n");
        sinceHeading += paragraph.size();
        append(paragraph);
    }
    return text;
}
