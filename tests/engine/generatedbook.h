#ifndef GENERATEDBOOK_H
#define GENERATEDBOOK_H

#include <QString>

// A reproducible novel: a preface, then chapters headed "第N章 ..." whose
// paragraphs mix full-width text, punctuation, a few Latin words and blank
// lines. The text grows until it holds at least minLength characters and
// ends after a whole chapter.
QString generatedBook(int minLength, int paragraphsPerChapter = 12, quint32 seed = 1);

// How many chapter headings generatedBook() wrote into text.
int generatedChapterCount(const QString &text);

#endif
