#ifndef BOOKMARKWRITER_H
#define BOOKMARKWRITER_H

#include "bookmark.h"
#include "bookmarkfile.h"

#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <thread>

// Writes bookmark files on a thread of its own: the reading position is
// saved on every page turn, and neither a turn nor a new bookmark may wait
// for the disk, or for another program that holds the file's lock. Each
// change is applied to the file as it stands when it is written, so another
// reader's changes are kept. A position change of a file that is still
// waiting replaces the waiting one, so a quick run of turns costs one write:
// a lone new place waits a moment for the next turn before it is written.
// A file whose lock another program holds is tried again in the background
// until it is free. Everything posted is written before the program ends,
// unless the lock stays taken for longer than the end may wait.
class BookmarkWriter : public QObject
{
    Q_OBJECT
public:
    static BookmarkWriter &instance();

    ~BookmarkWriter() override;
    BookmarkWriter(const BookmarkWriter &) = delete;
    BookmarkWriter &operator=(const BookmarkWriter &) = delete;

    // A number for post() that written() gives back.
    quint64 newTicket();
    // Queues the change. With a ticket, written() says when it is on disk
    // or has failed for good.
    void post(const QString &path, const BookmarkFile::Change &change, quint64 ticket = 0);
    // Posts the change and waits until it is on disk (or has failed, the
    // lock waited for a few seconds at most); *result then holds the list as
    // written. Not for the window's thread: post() with a ticket is.
    BookmarkFile::Outcome apply(const QString &path, const BookmarkFile::Change &change,
                                QList<Bookmark> *result);
    // Returns once everything posted so far is written, or has waited as
    // long as the end of the program may wait for a lock held elsewhere.
    void flush();
    // The file as it will be once the changes still waiting for it are
    // written: read at once, without waiting for them or for any lock.
    BookmarkFile::LoadResult load(const QString &path, QList<Bookmark> *list);

signals:
    // A posted change could not be written; problem is a BookmarkFile::Problem.
    // Locked: it is tried again in the background.
    void failed(const QString &path, int problem, int error);
    // The change posted with ticket is on disk (problem None, list the file
    // as written) or will not be.
    void written(quint64 ticket, int problem, int error, const QList<Bookmark> &list);

private:
    BookmarkWriter();
    void run();

    using Clock = std::chrono::steady_clock;
    struct Done
    {
        BookmarkFile::Outcome outcome;
        QList<Bookmark> list;
    };
    struct Job
    {
        QString path;
        QList<BookmarkFile::Change> changes;
        QList<quint64> tickets;
        std::shared_ptr<std::promise<Done>> waiter;
        Clock::time_point posted;
        // Set while another program holds the file's lock.
        Clock::time_point retryAt;
        Clock::time_point lockedSince;
        bool locked = false;
        bool toldLocked = false;
    };
    bool placeOnly(const Job &job) const;
    // The first job that may be written now; a job waits for earlier ones of
    // the same file.
    std::deque<Job>::iterator nextJob(Clock::time_point now, Clock::time_point *wakeAt);

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Job> m_jobs;
    bool m_writing = false;
    QString m_writingPath;
    bool m_stopping = false;
    int m_flushing = 0;
    std::atomic<quint64> m_lastTicket{0};
    std::thread m_worker;
};

#endif
