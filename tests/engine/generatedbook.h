#ifndef GENERATEDBOOK_H
#define GENERATEDBOOK_H

#include <QList>
#include <QString>

// A reproducible novel: a preface, then chapters headed "第N章 ..." whose
// paragraphs mix full-width text, punctuation, a few Latin words and blank
// lines. The text grows until it holds at least minLength characters and
// ends after a whole chapter.
QString generatedBook(int minLength, int paragraphsPerChapter = 12, quint32 seed = 1);

// How many chapter headings generatedBook() wrote into text.
int generatedChapterCount(const QString &text);

// A classical novel as such files come: a title line and a blank line, then
// headings "第十二回　……　……" (numbered in Chinese, full-width spaces),
// paragraphs indented with two full-width spaces, CR LF line breaks. Each
// chapter holds the given number of paragraphs; 0 gives a chapter of one
// short line.
QString generatedClassicNovel(const QList<int> &paragraphsPerChapter, quint32 seed = 7);

#endif
