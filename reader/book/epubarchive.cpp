/*
 * Walks a zip container with libarchive in stored order and hands the entries a caller names to a
 * callback, while counting entries and inflated bytes against fixed limits. Each read() opens the
 * file afresh and walks it from the start. m_sizes and m_inflated are not reset between calls, so
 * the directory sizes gather over every walk, and the byte total counts all data inflated by this
 * object.
 */
#include "epubarchive.h"

#include "files/filename.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

struct ArchiveCloser
{
    // Lets the unique_ptr in read() free the reader on every return path, early refusals included.
    void operator()(archive *a) const { archive_read_free(a); }
};

QString entryName(archive_entry *entry)
{
    // Falls back to the stored name, read as UTF-8, when no UTF-8 name is available; an entry with
    // neither gets an empty name.
    if (const char *utf8 = archive_entry_pathname_utf8(entry))
        return QString::fromUtf8(utf8);
    if (const char *raw = archive_entry_pathname(entry))
        return QString::fromUtf8(raw);
    return QString();
}

} // namespace

EpubArchive::EpubArchive(const QString &path)
    : m_path(path)
{
}

QHash<QString, qint64> EpubArchive::declaredSizes() const
{
    return m_sizes;
}

EpubArchive::Status EpubArchive::read(const std::function<bool(const QString &)> &wanted,
                                      const std::function<bool(const QString &, QByteArray &)> &take)
{
    std::unique_ptr<archive, ArchiveCloser> zip(archive_read_new());
    if (!zip)
        return Status::NotZip;
    archive_read_support_format_zip(zip.get());
    const QByteArray name = FileName::toBytes(m_path);
    // 1 << 16 is the block size the file is read in.
    if (archive_read_open_filename(zip.get(), name.constData(), 1 << 16) != ARCHIVE_OK)
        return Status::NotZip;

    int entries = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(zip.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // Not a zip at all, or one whose directory cannot be read: a book
        // whose first entry is unreadable is no book, a later one ends the
        // walk with what was read.
        if (status == ARCHIVE_FATAL || (status != ARCHIVE_OK && status != ARCHIVE_WARN && !entry))
            return entries == 0 ? Status::NotZip : Status::Ok;
        // Counted before the type check, so directories and links count toward MaxEntries as well.
        if (++entries > MaxEntries)
            return Status::TooManyEntries;
        if (archive_entry_filetype(entry) != AE_IFREG)
            continue;
        const QString path = entryName(entry);
        // -1 stands for a size the header leaves unset; such an entry gets nothing in m_sizes and
        // no room reserved below.
        const qint64 declared = archive_entry_size_is_set(entry) ? archive_entry_size(entry) : -1;
        if (declared >= 0)
            m_sizes.insert(path, declared);
        if (!wanted(path))
            continue;
        if (archive_entry_is_data_encrypted(entry))
            return Status::Encrypted;
        // The size the directory declares is only a first hint: the data
        // is counted as it is inflated too.
        if (declared > MaxEntryBytes)
            return Status::TooLarge;
        QByteArray bytes;
        if (declared > 0)
            bytes.reserve(int(declared));
        bool damaged = false;
        char buffer[1 << 16];
        for (;;) {
            const la_ssize_t got = archive_read_data(zip.get(), buffer, sizeof buffer);
            if (got == 0)
                break;
            if (got < 0) {
                damaged = true;
                break;
            }
            // The running total spans every entry and every walk of this object, so an entry read
            // in two walks counts twice toward MaxTotalBytes.
            m_inflated += got;
            if (bytes.size() + got > MaxEntryBytes || m_inflated > MaxTotalBytes)
                return Status::TooLarge;
            bytes.append(buffer, int(got));
        }
        // The partial bytes of a damaged entry are dropped and take is not called for it, so the
        // caller sees it as absent.
        if (damaged)
            continue;
        // take may move the bytes away, which is harmless because a new array is made for each
        // entry.
        if (!take(path, bytes))
            break;
    }
    return Status::Ok;
}
