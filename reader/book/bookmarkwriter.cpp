#include "bookmarkwriter.h"

#include <algorithm>

namespace {

// Paging through a book turns many pages a second; each turn's place is on
// disk this long after it at the latest (or at once when asked to flush).
constexpr std::chrono::milliseconds kSettle(30);
// A lock is tried this long at a time, so that load() never waits longer for
// the write in hand; another reader of the same book holds it for a few
// milliseconds.
constexpr int kLockTryMs = 20;
// A file whose lock is taken is tried again this often ...
constexpr std::chrono::milliseconds kRetry(100);
// ... and the reader is told once it has been taken this long: another
// reader of the book does not hold it for so long.
constexpr std::chrono::milliseconds kTellLockedAfter(1000);
// Long enough for a reader on a slow network folder, short enough that a
// stopped holder does not keep the program from ending.
constexpr std::chrono::milliseconds kLockWait(5000);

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

quint64 BookmarkWriter::newTicket()
{
    return ++m_lastTicket;
}

void BookmarkWriter::post(const QString &path, const BookmarkFile::Change &change, quint64 ticket)
{
    using Kind = BookmarkFile::Change::Kind;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The file's latest job takes the change: its order among the file's
        // changes stays the order of posting.
        auto last = std::find_if(m_jobs.rbegin(), m_jobs.rend(), [&path](const Job &job) { return job.path == path; });
        if (last != m_jobs.rend() && !last->waiter) {
            // Only the latest position matters; every other change counts.
            if (change.kind == Kind::SetPosition && last->changes.last().kind == Kind::SetPosition)
                last->changes.last() = change;
            else
                last->changes.append(change);
            if (ticket)
                last->tickets.append(ticket);
        } else {
            Job job;
            job.path = path;
            job.changes = {change};
            if (ticket)
                job.tickets = {ticket};
            job.posted = Clock::now();
            m_jobs.push_back(std::move(job));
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
        Job job;
        job.path = path;
        job.changes = {change};
        job.waiter = waiter;
        job.posted = Clock::now();
        m_jobs.push_back(std::move(job));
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
    // Every job is tried at least once; only one whose lock another program
    // holds may keep it waiting that long.
    m_idle.wait_for(lock, kLockWait + std::chrono::seconds(1),
                    [this] { return m_jobs.empty() && !m_writing; });
    --m_flushing;
}

BookmarkFile::LoadResult BookmarkWriter::load(const QString &path, QList<Bookmark> *list)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // A write of this file in hand takes no longer than the disk and one try
    // of the lock; with the mutex held after it, no other write starts while
    // the file is read and the waiting changes are gathered.
    m_idle.wait(lock, [this, &path] { return !m_writing || m_writingPath != path; });
    BookmarkFile::LoadResult result = BookmarkFile::load(path, list);
    if (result != BookmarkFile::LoadResult::Missing && result != BookmarkFile::LoadResult::Loaded
        && result != BookmarkFile::LoadResult::Damaged)
        return result;
    bool pending = false;
    for (const Job &job : m_jobs) {
        if (job.path != path)
            continue;
        for (const BookmarkFile::Change &change : job.changes)
            BookmarkFile::applyChange(change, list);
        pending = true;
    }
    return pending && result == BookmarkFile::LoadResult::Missing ? BookmarkFile::LoadResult::Loaded : result;
}

bool BookmarkWriter::placeOnly(const Job &job) const
{
    for (const BookmarkFile::Change &change : job.changes) {
        if (change.kind != BookmarkFile::Change::Kind::SetPosition)
            return false;
    }
    return !job.waiter && job.tickets.isEmpty();
}

std::deque<BookmarkWriter::Job>::iterator BookmarkWriter::nextJob(Clock::time_point now, Clock::time_point *wakeAt)
{
    *wakeAt = Clock::time_point::max();
    for (auto job = m_jobs.begin(); job != m_jobs.end(); ++job) {
        const bool earlierOfSameFile = std::any_of(m_jobs.begin(), job, [&job](const Job &other) {
            return other.path == job->path;
        });
        if (earlierOfSameFile)
            continue;
        if (job->locked && job->retryAt > now && !m_stopping) {
            *wakeAt = std::min(*wakeAt, job->retryAt);
            continue;
        }
        return job;
    }
    return m_jobs.end();
}

void BookmarkWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty())
            return; // stopping, and nothing is left to write
        if (m_jobs.size() == 1 && placeOnly(m_jobs.front()) && !m_jobs.front().locked) {
            const auto due = m_jobs.front().posted + kSettle;
            m_wake.wait_until(lock, due, [this] {
                return m_stopping || m_flushing > 0 || m_jobs.size() != 1 || !placeOnly(m_jobs.front());
            });
            if (m_jobs.empty())
                continue;
        }
        Clock::time_point wakeAt;
        const auto next = nextJob(Clock::now(), &wakeAt);
        if (next == m_jobs.end()) {
            // Only files whose lock is taken are left: until the next try,
            // or until something else is posted.
            const size_t waiting = m_jobs.size();
            m_wake.wait_until(lock, wakeAt, [this, waiting] { return m_stopping || m_jobs.size() != waiting; });
            continue;
        }
        Job job = std::move(*next);
        m_jobs.erase(next);
        m_writing = true;
        m_writingPath = job.path;
        const bool stopping = m_stopping;
        lock.unlock();

        Done done;
        // A caller that waits accepts the wait; the window's jobs are tried
        // without one.
        const int lockWaitMs = job.waiter ? int(kLockWait.count()) : kLockTryMs;
        done.outcome = BookmarkFile::update(job.path, job.changes, &done.list, lockWaitMs);
        const auto now = Clock::now();
        const bool locked = done.outcome.problem == BookmarkFile::Problem::Locked;
        if (locked && !job.waiter && !stopping) {
            if (!job.locked) {
                job.locked = true;
                job.lockedSince = now;
            }
            job.retryAt = now + kRetry;
            if (!job.toldLocked && now - job.lockedSince >= kTellLockedAfter) {
                job.toldLocked = true;
                emit failed(job.path, int(done.outcome.problem), done.outcome.error);
            }
        } else {
            if (!done.outcome.ok())
                emit failed(job.path, int(done.outcome.problem), done.outcome.error);
            for (quint64 ticket : job.tickets)
                emit written(ticket, int(done.outcome.problem), done.outcome.error, done.list);
            if (job.waiter)
                job.waiter->set_value(done);
        }

        lock.lock();
        if (locked && !job.waiter && !stopping) {
            // Back at the head of its file's jobs, with whatever was posted
            // for the file meanwhile merged in after it.
            auto later = std::find_if(m_jobs.begin(), m_jobs.end(),
                                      [&job](const Job &other) { return other.path == job.path; });
            if (later != m_jobs.end() && !later->waiter) {
                using Kind = BookmarkFile::Change::Kind;
                for (const BookmarkFile::Change &change : later->changes) {
                    if (change.kind == Kind::SetPosition && job.changes.last().kind == Kind::SetPosition)
                        job.changes.last() = change;
                    else
                        job.changes.append(change);
                }
                job.tickets += later->tickets;
                *later = std::move(job);
            } else {
                m_jobs.insert(later, std::move(job));
            }
        }
        m_writing = false;
        m_writingPath.clear();
        m_idle.notify_all();
    }
}
