#ifndef REGULARFILE_H
#define REGULARFILE_H

#include <QByteArray>
#include <QString>
#include <QStringList>

class QFile;
class QFileDevice;

// The system calls behind book and bookmark files. A FIFO, device or folder
// given as a book or bookmark file must be refused at once, never waited on,
// and every write must be known to have reached the disk before an older
// file is given up.
class RegularFile
{
public:
    // Link: path is a symbolic link and links were not to be followed.
    enum class Status { Ok, Missing, NotRegular, Failed, Link };
    enum class Links { Follow, Refuse };

    // Opens path for reading only if it is a regular file; *error holds the
    // system's error number when the result is Failed (or Missing).
    static Status openForReading(const QString &path, QFile *file, int *error, Links links = Links::Follow);

    // Whether a symbolic link at path may be written through: it and every
    // link it leads to belong to this user and sit in folders no one else
    // may change (not sticky, not writable by group or others), and what it
    // finally names is missing or belongs to this user too. Anyone who can
    // plant a link in a shared folder could otherwise make this user's
    // writes land on any file of theirs. *target is the file the writes go
    // to: path itself when it is no link.
    static bool ownLink(const QString &path, QString *target);

    // Whether path exists as a name in its folder (a link counts, followed
    // or not); false with ENOENT or ENOTDIR only, so that a folder that
    // cannot be searched does not pass for a missing file.
    static bool gone(const QString &path);

    // Whether path names something, links followed.
    static bool exists(const QString &path);
    // Removes the file at path (a link itself, not what it names).
    static bool remove(const QString &path);

    // The names in folder that begin with prefix (hidden ones too), as the
    // folder holds them, whatever their bytes.
    static QStringList namesIn(const QString &folder, const QString &prefix);

    // Writes bytes to a new hidden file in folder, made there without
    // following a link and never taking an existing name, on the disk when
    // it returns, with the given permissions (a chmod-style mode). Returns
    // its path, or an empty string with *error.
    static QString writeNew(const QString &folder, const QByteArray &bytes, int mode, int *error);

    // The permissions of the file at path as a chmod-style mode, or -1.
    static int modeOf(const QString &path);

    // Renames source to target only if target does not exist (EEXIST
    // otherwise): a name planted meanwhile is never replaced.
    static bool moveToNewName(const QString &source, const QString &target, int *error);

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
