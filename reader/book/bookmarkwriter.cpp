#include "bookmarkwriter.h"

namespace {

// Paging through a book turns many pages a second; each turn's place is on
// disk this long after it at the latest (or at once when asked to flush).
constexpr std::chrono::milliseconds kSettle(30);

} // namespace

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

void BookmarkWriter::post(const QString &path, const BookmarkFile::Change &change)
{
    using Kind = BookmarkFile::Change::Kind;
    {
        std::lock_guard<std::mutex> lock(mutex);
        Job *last = jobs.empty() ? nullptr : &jobs.back();
        if (last && last->path == path && !last->waiter) {
            // Only the latest position matters; every other change counts.
            if (change.kind == Kind::SetPosition && last->changes.last().kind == Kind::SetPosition)
                last->changes.last() = change;
            else
                last->changes.append(change);
        } else {
            jobs.push_back({path, {change}, nullptr, std::chrono::steady_clock::now()});
        }
    }
    wake.notify_one();
}

BookmarkFile::Outcome BookmarkWriter::apply(const QString &path, const BookmarkFile::Change &change,
                                            QList<Bookmark> *result)
{
    auto waiter = std::make_shared<std::promise<Done>>();
    std::future<Done> done = waiter->get_future();
    {
        std::lock_guard<std::mutex> lock(mutex);
        jobs.push_back({path, {change}, waiter, std::chrono::steady_clock::now()});
    }
    wake.notify_one();
    Done written = done.get();
    if (result)
        *result = written.list;
    return written.outcome;
}

void BookmarkWriter::flush()
{
    std::unique_lock<std::mutex> lock(mutex);
    ++flushing;
    wake.notify_one();
    idle.wait(lock, [this] { return jobs.empty() && !writing; });
    --flushing;
}

bool BookmarkWriter::placeOnly(const Job &job) const
{
    for (const BookmarkFile::Change &change : job.changes) {
        if (change.kind != BookmarkFile::Change::Kind::SetPosition)
            return false;
    }
    return !job.waiter;
}

void BookmarkWriter::run()
{
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !jobs.empty(); });
        if (jobs.empty())
            return; // stopping, and nothing is left to write
        if (jobs.size() == 1 && placeOnly(jobs.front())) {
            const auto due = jobs.front().posted + kSettle;
            wake.wait_until(lock, due, [this] {
                return stopping || flushing > 0 || jobs.size() != 1 || !placeOnly(jobs.front());
            });
            if (jobs.empty())
                continue;
        }
        Job job = std::move(jobs.front());
        jobs.pop_front();
        writing = true;
        lock.unlock();
        Done done;
        done.outcome = BookmarkFile::update(job.path, job.changes, &done.list);
        if (!done.outcome.ok())
            emit failed(job.path, int(done.outcome.problem), done.outcome.error);
        if (job.waiter)
            job.waiter->set_value(done);
        lock.lock();
        writing = false;
        if (jobs.empty())
            idle.notify_all();
    }
}
