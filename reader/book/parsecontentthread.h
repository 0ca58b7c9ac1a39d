#ifndef PARSECONTENTTHREAD_H
#define PARSECONTENTTHREAD_H

#include "content.h"

#include <QList>
#include <QString>
#include <QThread>

#include <atomic>
#include <mutex>

// Finds the chapter headings of a book's text in the background. The
// headings are collected in a list of the thread's own and handed over to
// the book's list on the thread that owns this object (the GUI thread) when
// the parse has finished, so readers of the book's list never see it
// half-built: it is either empty or complete.
class ParseContentThread : public QThread
{
    Q_OBJECT
public:
    // Which lines are chapter headings: the "第…章" forms the reader has
    // always known, or those and, on a line of at most MoreHeadingLength
    // characters, the other forms books use: 序章, 楔子, 番外 and the like,
    // 卷一, 第１章, 第贰章, Chapter 3.
    enum class Headings { Usual, More };
    static constexpr int MoreHeadingLength = 40;

    ParseContentThread(QString *text, QList<Content> *list);
    ~ParseContentThread() override;

    // Re-parse another text: empties the list, stops a running parse at a
    // safe point and waits for it, then starts again.
    void parse(QString *text, Headings headings = Headings::Usual);
    // Stops a running parse, waits for it and drops its result.
    void stop();
    // Waits for a running parse and hands its headings over now, rather
    // than once the event loop runs.
    void finish();

    // The headings of text, in text order; returns early (with the headings
    // found so far) once stopRequested becomes true.
    static QList<Content> scan(const QString &text, const std::atomic<bool> &stopRequested,
                               Headings headings = Headings::Usual);
    // The expression a heading line matches from its start.
    static const QString &headingPattern();
    // The expression of the other forms, for a line no longer than
    // MoreHeadingLength once trimmed.
    static const QString &moreHeadingPattern();
    // Whether a line that begins like a heading, 第 with a number and 章,
    // 回, 节 or 卷, goes on as a sentence instead: "第二回合", "第三节课",
    // or the words after the heading run on without a space or a mark and
    // end a sentence ("第三章已经写完了，明天再写第四章。"). A heading's
    // title stands apart from its number, or holds a comma at most ("第一回
    // 宴桃园豪杰三结义，斩黄巾英雄首立功" is written without the space too).
    // Such lines are no headings in either form.
    static bool goesOnAsSentence(const QString &line);

protected:
    void run() override;

private slots:
    void publish();

private:
    QString *m_text;
    QList<Content> *m_list;
    // The text as it was when the parse started; shares the book's data, so
    // the book may replace its text while this thread reads.
    QString m_snapshot;
    bool m_hasText = false;
    Headings m_headings = Headings::Usual;
    std::atomic<bool> m_stopRequested{false};
    std::mutex m_resultMutex;
    QList<Content> m_result;
    bool m_resultReady = false;
};

#endif
