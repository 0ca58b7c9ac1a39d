/*
 * Reads a ZIP package through libarchive, in three ways that share one walk, forEachEntry. check
 * reads every entry without writing anything, fileData pulls one file into memory, and extractTo
 * writes every entry to disk. forEachEntry first tests the central directory by hand: names must
 * be valid UTF-8, plainly relative and not duplicated. It then streams the entries through a
 * PackageView, which ends at the end record and reads the comment length as zero, and it rejects
 * anything that is not a plain file or directory. readData drains each entry against its declared
 * size and the running total m_unpacked. fail and failWith store translated text in m_error and
 * return false, so a caller can return them directly.
 */
#include "installarchive.h"
#include "installpath.h"
#include "installutf8scope.h"
#include "installzipdirectory.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <archive.h>
#include <archive_entry.h>

#include <memory>

namespace {

// The most bytes that viewRead hands back in one call.
constexpr size_t kBlockSize = 64 * 1024;
constexpr qint64 kEndRecordCommentField = 20;
// Makes the disk writer refuse names that pass through symbolic links, contain "..", or are
// absolute.
constexpr int kSafeWrites =
    ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT | ARCHIVE_EXTRACT_SECURE_NOABSOLUTEPATHS;

using Reader = std::unique_ptr<archive, decltype(&archive_read_free)>;
using Writer = std::unique_ptr<archive, decltype(&archive_write_free)>;

// The package as the archive reader sees it: the file up to the end of its
// end record, with the comment's length read as 0. The reader looks for
// the end record only near the end of the file, and a comment of some
// kilobytes (the format allows 64 KiB) would hide it.
struct PackageView
{
    QFile file;
    qint64 end = 0;          // where the view ends: just after the end record
    qint64 commentField = 0; // where the comment's length stands
    qint64 position = 0;
    QByteArray block;
};

// Read callback that serves the view from position up to end in blocks of at most kBlockSize, and
// returns 0 once nothing is left. The block lives in view->block until the next call, because the
// reader keeps the returned pointer until then.
la_ssize_t viewRead(archive *, void *data, const void **buffer)
{
    auto *view = static_cast<PackageView *>(data);
    // For example, with end 1000 and position 960, wanted is 40.
    const qint64 wanted = qMin<qint64>(qint64(kBlockSize), view->end - view->position);
    if (wanted <= 0) {
        *buffer = nullptr;
        return 0;
    }
    if (!view->file.seek(view->position))
        return ARCHIVE_FATAL;
    view->block = view->file.read(wanted);
    if (view->block.size() != wanted)
        return ARCHIVE_FATAL;
    // The two length bytes may fall in two different blocks, so each byte is tested on its own.
    // For example, with commentField 65535 and a first block covering 0 to 65535, only byte 65535
    // is zeroed here, and byte 65536 is zeroed in the next block.
    for (qint64 at = view->commentField; at < view->commentField + 2; ++at) {
        if (at >= view->position && at < view->position + wanted)
            view->block[int(at - view->position)] = '\0';
    }
    view->position += wanted;
    *buffer = view->block.constData();
    return la_ssize_t(wanted);
}

// Resolves whence against 0, the current position or the view's end (not the file's end), and
// refuses any target outside 0 to end. Only position moves here; viewRead does the real file seek.
la_int64_t viewSeek(archive *, void *data, la_int64_t offset, int whence)
{
    auto *view = static_cast<PackageView *>(data);
    const qint64 base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? view->position : view->end;
    const qint64 target = base + qint64(offset);
    if (target < 0 || target > view->end)
        return ARCHIVE_FATAL;
    view->position = target;
    return la_int64_t(target);
}

// Clamps the request to what is left of the view. A skip past the end stops at end and reports the
// shorter count, and a negative request skips nothing.
la_int64_t viewSkip(archive *, void *data, la_int64_t request)
{
    auto *view = static_cast<PackageView *>(data);
    const qint64 skipped = qBound<qint64>(0, qint64(request), view->end - view->position);
    view->position += skipped;
    return la_int64_t(skipped);
}

} // namespace

// Only stores the path and the limit; nothing is read until check, fileData or extractTo runs.
InstallArchive::InstallArchive(const QString &path, qint64 unpackedLimit)
    : m_path(path)
    , m_unpackedLimit(unpackedLimit)
{
}

// reason is source text marked in the "InstallArchive" context and is translated only here.
bool InstallArchive::fail(const char *reason)
{
    m_error = QCoreApplication::translate("InstallArchive", reason);
    return false;
}

bool InstallArchive::failWith(const char *reason, archive *handle)
{
    fail(reason);
    // Adds libarchive's own message after ": " when the handle has one.
    const char *detail = archive_error_string(handle);
    if (detail)
        m_error += QStringLiteral(": ") + QString::fromUtf8(detail);
    return false;
}

// Lists every file and reads all data into a sink that drops it. This tests declared sizes, the
// package limit and the reader's own data checks without writing. Names are checked against
// extractDir as it exists on disk.
bool InstallArchive::check(const QString &extractDir)
{
    m_files.clear();
    m_checked = forEachEntry(extractDir, [this](archive *reader, archive_entry *entry, const QString &name,
                                                bool isDir, bool) {
        if (isDir)
            return true;
        // Stored cleaned, and hasFile compares against these cleaned names.
        m_files.append(QDir::cleanPath(name));
        return readData(reader, archive_entry_size(entry), [](const void *, size_t, qint64) { return true; });
    });
    // A failed walk leaves no names, so hasFile answers false. m_checkedSize is still copied, but
    // unpackedSize hides it while m_checked is false.
    if (!m_checked)
        m_files.clear();
    m_checkedSize = m_unpacked;
    return m_checked;
}

// Exact match on a cleaned file name, and only after a check that succeeded.
bool InstallArchive::hasFile(const QString &name) const
{
    return m_checked && m_files.contains(name);
}

// Walks the whole package again with a null extract directory, so names are only tested to be
// plainly relative. Returns the file whose raw name equals name, or an empty array if none matches
// or any entry fails.
QByteArray InstallArchive::fileData(const QString &name)
{
    QByteArray data;
    bool found = false;
    const bool read = forEachEntry(QString(), [&](archive *reader, archive_entry *entry, const QString &entryName,
                                                  bool isDir, bool) {
        if (isDir || found || entryName != name)
            return true;
        found = true;
        return readData(reader, archive_entry_size(entry), [&data](const void *block, size_t size, qint64 offset) {
            // Each block is placed at the offset the reader gives: the array is first cut or grown
            // to that offset, then the block is appended.
            data.resize(int(offset));
            data.append(static_cast<const char *>(block), int(size));
            return true;
        });
    });
    // Data comes back only when the whole walk succeeded and the file was found.
    return read && found ? data : QByteArray();
}

// Makes the absolute target the working directory, so the writer's relative names land there. Once
// setCurrent succeeds, every path reaches the restore.
bool InstallArchive::extractTo(const QString &directory)
{
    // The writer's own checks for links and ".." work on relative names
    // only, and would refuse a link anywhere above the extract directory.
    const QString base = QFileInfo(directory).absoluteFilePath();
    const QString previous = QDir::currentPath();
    if (!QDir::setCurrent(base))
        return fail(QT_TRANSLATE_NOOP("InstallArchive", "无法进入解压目录"));
    const Writer writer(archive_write_disk_new(), archive_write_free);
    archive_write_disk_set_options(writer.get(), kSafeWrites);
    const bool done = forEachEntry(base, [&](archive *reader, archive_entry *entry, const QString &name,
                                                            bool isDir, bool executable) {
        // Replaces the stored pathname with the checked name, encoded for the local file system
        // and relative to base.
        archive_entry_copy_pathname(entry, QFile::encodeName(name).constData());
        // Every other permission bit stored in the archive is dropped.
        archive_entry_set_perm(entry, isDir || executable ? 0755 : 0644);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return failWith(QT_TRANSLATE_NOOP("InstallArchive", "无法解压安装包"), writer.get());
        const auto write = [&writer](const void *block, size_t size, qint64 offset) {
            return archive_write_data_block(writer.get(), block, size, offset) == ARCHIVE_OK;
        };
        // Directories have no data. A file's blocks go straight to the disk writer at their
        // offsets.
        if (!isDir && !readData(reader, archive_entry_size(entry), write))
            return false;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return failWith(QT_TRANSLATE_NOOP("InstallArchive", "无法解压安装包"), writer.get());
        return true;
    });
    // Closed even when the walk failed, and before the working directory is restored.
    const bool closed = archive_write_close(writer.get()) == ARCHIVE_OK;
    QDir::setCurrent(previous);
    // A failed walk keeps its own error. Only after a successful walk is a failed close reported.
    return done && (closed || failWith(QT_TRANSLATE_NOOP("InstallArchive", "无法解压安装包"), writer.get()));
}

// A visitor that returns false ends the walk, and the visitor's own error stands.
bool InstallArchive::forEachEntry(const QString &extractDir, const Visitor &visit)
{
    const InstallUtf8Scope utf8;
    // The directory is checked by hand first: the archive reader would
    // follow sizes and offsets that do not fit the file.
    InstallZipDirectory directory;
    if (!directory.read(m_path, m_unpackedLimit)) {
        m_error = directory.errorString();
        return false;
    }
    QSet<QString> names;
    for (const InstallZipDirectory::Entry &stored : directory.entries()) {
        const QString name = QString::fromUtf8(stored.name);
        // Decoding replaces what is not UTF-8, so only a valid name comes back the same.
        if (name.toUtf8() != stored.name)
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中有文件名不是有效的 UTF-8 文本"));
        if (!InstallPath::isPlainRelative(name))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中有指向程序目录之外的文件"));
        // Two entries of one name: the manifest could be read from one and
        // the file installed from the other.
        QString key = QDir::cleanPath(name);
        // With the trailing slash dropped, "lib/" and "lib" give one key, so a directory and a
        // file of one name are treated as duplicates.
        if (key.endsWith(QLatin1Char('/')))
            key.chop(1);
        if (names.contains(key))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中有重名的文件"));
        names.insert(key);
    }

    PackageView view;
    view.file.setFileName(m_path);
    if (!view.file.open(QIODevice::ReadOnly))
        return fail(QT_TRANSLATE_NOOP("InstallArchive", "无法读取安装包"));
    // For example, with endOffset 5000, the length field is at 5020 and 5021 and the view ends at
    // 5022. The comment bytes after that are never read.
    view.commentField = directory.endOffset() + kEndRecordCommentField;
    view.end = view.commentField + 2;
    // Declared after the view, so that it is freed while the view still lives.
    const Reader reader(archive_read_new(), archive_read_free);
    // The seekable ZIP reader works from the central directory found through the end record, which
    // is why the view keeps that record and supports seeking.
    archive_read_support_format_zip_seekable(reader.get());
    archive_read_set_read_callback(reader.get(), viewRead);
    archive_read_set_seek_callback(reader.get(), viewSeek);
    archive_read_set_skip_callback(reader.get(), viewSkip);
    archive_read_set_callback_data(reader.get(), &view);
    if (archive_read_open1(reader.get()) != ARCHIVE_OK)
        return failWith(QT_TRANSLATE_NOOP("InstallArchive", "无法读取安装包"), reader.get());
    // Reset for each walk, so check's total counts only this walk.
    m_unpacked = 0;
    int count = 0;
    for (;;) {
        archive_entry *entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        // A warning counts as damage: one is given, for instance, when the
        // two copies of an entry's header disagree.
        if (status != ARCHIVE_OK)
            return failWith(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"), reader.get());
        if (++count > directory.entries().size())
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"));
        const char *utf8Name = archive_entry_pathname_utf8(entry);
        const QString name = utf8Name ? QString::fromUtf8(utf8Name) : QString();
        const mode_t type = archive_entry_filetype(entry);
        // Entries of any other type, and entries that carry a hardlink or symlink target, reject
        // the whole package.
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中只能有文件和目录"));
        // With an extract directory, the name must also stay inside it once links already on disk
        // are followed. fileData, which has none, gets only the plain relative test.
        if (!extractDir.isNull() && !InstallPath::staysInside(extractDir, name))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中有指向程序目录之外的文件"));
        if (extractDir.isNull() && !InstallPath::isPlainRelative(name))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中有指向程序目录之外的文件"));
        // The size must be known, because readData compares the bytes it produces with it.
        if (type == AE_IFREG && !archive_entry_size_is_set(entry))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"));
        // Any execute bit, whether owner, group or other, marks the file executable.
        const bool executable = type == AE_IFREG && (archive_entry_perm(entry) & 0111) != 0;
        if (!visit(reader.get(), entry, name, type == AE_IFDIR, executable))
            return false;
    }
    if (count != directory.entries().size())
        return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"));
    return true;
}

// Drains the current entry's blocks. Offsets may jump ahead but never go back. For example, with
// declared 100, blocks (0, 60) and (60, 40) end at produced 100. A block (60, 50) ends at 110,
// which is more than 100, and fails.
bool InstallArchive::readData(archive *reader, qint64 declared, const Sink &sink)
{
    qint64 produced = 0;
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(reader, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK)
            return failWith(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"), reader);
        // Inflating stops at the size the directory declared and at the
        // limit for the whole package, whatever the data would still give.
        const qint64 blockEnd = qint64(offset) + qint64(size);
        // Counted before the checks, so the limit covers this block. The total runs across all
        // entries of the walk.
        m_unpacked += qint64(size);
        if (offset < produced || blockEnd > declared)
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包中的文件比声明的大"));
        if (m_unpacked > m_unpackedLimit)
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包解压后过大"));
        if (!sink(block, size, qint64(offset)))
            return fail(QT_TRANSLATE_NOOP("InstallArchive", "无法写入解压的文件"));
        produced = blockEnd;
    }
    // Ending with fewer bytes than declared is damage too.
    if (produced != declared)
        return fail(QT_TRANSLATE_NOOP("InstallArchive", "安装包已损坏"));
    return true;
}
