#ifndef BOOKMARKWRITER_H
#define BOOKMARKWRITER_H

#include "bookmark.h"
#include "bookmarkfile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// Writes bookmark files on a thread of its own: the reading position is
// saved on every page turn, and a turn must never wait for the disk (or for
// another reader's lock on the file). Each change is applied to the file as
// it stands when it is written, so another reader's changes are kept. A
// position change of a file that is still waiting replaces the waiting one,
// so a quick run of turns costs one write: a lone new place waits a moment
// for the next turn before it is written. Anything that reads a bookmark
// file flushes first, and everything posted is written before the program
// ends.
class BookmarkWriter : public QObject
{
    Q_OBJECT
public:
    static BookmarkWriter &instance();

    ~BookmarkWriter() override;
    BookmarkWriter(const BookmarkWriter &) = delete;
    BookmarkWriter &operator=(const BookmarkWriter &) = delete;

    void post(const QString &path, const BookmarkFile::Change &change);
    // Posts the change and waits until it is on disk (or has failed);
    // *result then holds the list as written.
    BookmarkFile::Outcome apply(const QString &path, const BookmarkFile::Change &change,
                                QList<Bookmark> *result);
    // Returns once everything posted so far is written.
    void flush();

signals:
    // A posted change could not be written; problem is a BookmarkFile::Problem.
    void failed(const QString &path, int problem, int error);

private:
    BookmarkWriter();
    void run();

    struct Done
    {
        BookmarkFile::Outcome outcome;
        QList<Bookmark> list;
    };
    struct Job
    {
        QString path;
        QList<BookmarkFile::Change> changes;
        std::shared_ptr<std::promise<Done>> waiter;
        std::chrono::steady_clock::time_point posted;
    };
    bool placeOnly(const Job &job) const;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_writing = false;
    bool m_stopping = false;
    int m_flushing = 0;
    std::thread m_worker;
};

#endif
