#pragma once

#include "bookmark.h"

#include <QList>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

// Writes bookmark files on a thread of its own: the reading position is
// saved on every page turn, and a turn must never wait for the disk to
// confirm a write. A save of a file that is still waiting replaces the
// waiting one, so a quick run of turns costs one write. Anything that reads
// or renames a bookmark file flushes first, and everything posted is written
// before the program ends.
class BookmarkWriter
{
public:
    static BookmarkWriter &instance();

    ~BookmarkWriter();
    BookmarkWriter(const BookmarkWriter &) = delete;
    BookmarkWriter &operator=(const BookmarkWriter &) = delete;

    void post(const QString &path, const QList<Bookmark> &list);
    // Returns once everything posted so far is written.
    void flush();

private:
    BookmarkWriter();
    void run();

    struct Job {
        QString path;
        QList<Bookmark> list;
    };

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable idle;
    std::deque<Job> jobs;
    bool writing = false;
    bool stopping = false;
    std::thread worker;
};
