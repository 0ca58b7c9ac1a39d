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
    : m_worker(&BookmarkWriter::run, this)
{
}

BookmarkWriter::~BookmarkWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_worker.join();
}

void BookmarkWriter::post(const QString &path, const BookmarkFile::Change &change)
{
    using Kind = BookmarkFile::Change::Kind;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        Job *last = m_jobs.empty() ? nullptr : &m_jobs.back();
        if (last && last->path == path && !last->waiter) {
            // Only the latest position matters; every other change counts.
            if (change.kind == Kind::SetPosition && last->changes.last().kind == Kind::SetPosition)
                last->changes.last() = change;
            else
                last->changes.append(change);
        } else {
            m_jobs.push_back({path, {change}, nullptr, std::chrono::steady_clock::now()});
        }
    }
    m_wake.notify_one();
}

BookmarkFile::Outcome BookmarkWriter::apply(const QString &path, const BookmarkFile::Change &change,
                                            QList<Bookmark> *result)
{
    auto waiter = std::make_shared<std::promise<Done>>();
    std::future<Done> done = waiter->get_future();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back({path, {change}, waiter, std::chrono::steady_clock::now()});
    }
    m_wake.notify_one();
    Done written = done.get();
    if (result)
        *result = written.list;
    return written.outcome;
}

void BookmarkWriter::flush()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_flushing;
    m_wake.notify_one();
    m_idle.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
    --m_flushing;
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
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing is left to write
        if (m_jobs.size() == 1 && placeOnly(m_jobs.front())) {
            const auto due = m_jobs.front().posted + kSettle;
            m_wake.wait_until(lock, due, [this] {
                return m_stopping || m_flushing > 0 || m_jobs.size() != 1 || !placeOnly(m_jobs.front());
            });
            if (m_jobs.empty())
                continue;
        }
        Job job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;
        lock.unlock();
        Done done;
        done.outcome = BookmarkFile::update(job.path, job.changes, &done.list);
        if (!done.outcome.ok())
            emit failed(job.path, int(done.outcome.problem), done.outcome.error);
        if (job.waiter)
            job.waiter->set_value(done);
        lock.lock();
        m_writing = false;
        if (m_jobs.empty())
            m_idle.notify_all();
    }
}
