#ifndef NOVELSCENES_H
#define NOVELSCENES_H

#include <QString>

// The same scene in Traditional and in Simplified characters.
inline const QString kTraditionalScene = QStringLiteral(u"　　天色漸漸暗了下來，遠處的山巒籠罩在一片薄霧之中。少年站在城門口，望著那條通往京城的官道，心中思緒萬千。他想起了父親臨終前的囑咐，想起了師父傳授劍法時嚴厲的目光，也想起了那個在桃花樹下等他歸來的姑娘。\n　　「走吧。」身後傳來一個蒼老的聲音，「再不走，天就要黑了。」\n　　他轉過身，只見一位白髮老人牽著一匹瘦馬，正笑眯眯地看著他。老人的衣衫雖然破舊，眼神卻十分明亮，彷彿能看穿人心。\n　　「前輩是誰？為何知道我要去哪裡？」少年握緊了腰間的長劍。\n　　老人哈哈大笑，說道：「這天下的事情，老夫知道的總比你多一些。你要去京城參加武林大會，對不對？」\n　　少年沈默了片刻，點了點頭。兩人並肩走上官道，夕陽把他們的影子拉得很長很長。路邊的茶館裡傳出說書人的聲音，講的正是二十年前那場震驚江湖的血戰。\n");
inline const QString kSimplifiedScene = QStringLiteral(u"　　天色渐渐暗了下来，远处的山峦笼罩在一片薄雾之中。少年站在城门口，望着那条通往京城的官道，心中思绪万千。他想起了父亲临终前的嘱咐，想起了师父传授剑法时严厉的目光，也想起了那个在桃花树下等他归来的姑娘。\n　　“走吧。”身后传来一个苍老的声音，“再不走，天就要黑了。”\n　　他转过身，只见一位白发老人牵着一匹瘦马，正笑眯眯地看着他。老人的衣衫虽然破旧，眼神却十分明亮，仿佛能看穿人心。\n　　“前辈是谁？为何知道我要去哪里？”少年握紧了腰间的长剑。\n　　老人哈哈大笑，说道：“这天下的事情，老夫知道的总比你多一些。你要去京城参加武林大会，对不对？”\n　　少年沉默了片刻，点了点头。两人并肩走上官道，夕阳把他们的影子拉得很长很长。路边的茶馆里传出说书人的声音，讲的正是二十年前那场震惊江湖的血战。\n");

// Chapters of the scene, long enough for the sample to be drawn from the
// start, middle and end when chapters is large.
inline QString sceneNovel(const QString &scene, int chapters, const QString &lineEnd)
{
    QString text;
    for (int i = 1; i <= chapters; ++i)
        text += QStringLiteral(u"第%1章 夜路").arg(i) + QStringLiteral("\n") + scene;
    return text.replace(QLatin1Char('\n'), lineEnd);
}

#endif
