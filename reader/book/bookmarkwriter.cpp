#include "bookmarkwriter.h"

#include "bookmarkfile.h"

BookmarkWriter &BookmarkWriter::instance()
{
    static BookmarkWriter writer;
    return writer;
}

BookmarkWriter::BookmarkWriter()
    : worker(&BookmarkWriter::run, this)
{
}

BookmarkWriter::~BookmarkWriter()
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
    }
    wake.notify_one();
    worker.join();
}

void BookmarkWriter::post(const QString &path, const QList<Bookmark> &list)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!jobs.empty() && jobs.back().path == path)
            jobs.back().list = list;
        else
            jobs.push_back({path, list});
    }
    wake.notify_one();
}

void BookmarkWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex);
    idle.wait(lock, [this] { return jobs.empty() && !writing; });
}

void BookmarkWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty())
            return; // stopping, and nothing is left to write
        Job job = std::move(jobs.front());
        jobs.pop_front();
        writing = true;
        lock.unlock();
        BookmarkFile::save(job.path, job.list);
        lock.lock();
        writing = false;
        if (jobs.empty())
            idle.notify_all();
    }
}
