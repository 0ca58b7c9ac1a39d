#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QByteArray>
#include <QString>

class QFile;
class QFileDevice;

// The system calls behind book and bookmark files. A FIFO, device or folder
// given as a book or bookmark file must be refused at once, never waited on,
// and every write must be known to have reached the disk before an older
// file is given up.
class RegularFile
{
public:
    enum class Status { Ok, Missing, NotRegular, Failed };

    // Opens path for reading only if it is a regular file; *error holds the
    // system's error number when the result is Failed (or Missing).
    static Status openForReading(const QString &path, QFile *file, int *error);

    // The system's error number for the last failed step of file, 0 if none
    // is known.
    static int lastError();

    // Writes bytes at the start of the open file and asks the system to put
    // them on the disk; false (with *error) when any step reports that it
    // could not. The file's own buffer is not used.
    static bool writeAndSync(QFileDevice &file, const QByteArray &bytes, int *error);

    // Replaces the content of the existing file at path with bytes without
    // ever leaving it shorter than its old content before the new content
    // is written: used when no new file can be made in its folder.
    static bool rewriteInPlace(const QString &path, const QByteArray &bytes, int *error);

    // Replaces target by source in one step.
    static bool replace(const QString &source, const QString &target, int *error);

    // Whether this process may write to the existing file at path.
    static bool writable(const QString &path, int *error);

    // Takes an exclusive lock held through an open descriptor of lockPath
    // (created if need be), or of fallbackPath when lockPath cannot be made;
    // the system drops it when the holder ends, even by a crash. Returns the
    // descriptor, or -1 with *error (EWOULDBLOCK when another holder kept
    // it for timeoutMs).
    static int lock(const QString &lockPath, const QString &fallbackPath, int timeoutMs, int *error);
    static void unlock(int handle);

    // The longest file name (in bytes) the folder of path accepts.
    static int maxNameBytes(const QString &path);
};

#endif
