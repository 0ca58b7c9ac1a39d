#ifndef INSTALLTRANSACTION_H
#define INSTALLTRANSACTION_H

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class InstallJournal;

// The changes of one installation in the program directory, kept so that
// they can be undone: every file replaced or removed is moved aside first,
// every file and directory created is remembered. Each step is written to
// a journal beside the moved-aside files before it is taken, so that a run
// after a killed one can still undo or finish it.
class InstallTransaction
{
public:
    enum class Phase {
        Applying, // files are being replaced
        Placed,   // every file is in place; the new program is being started
        Committed // the new files stay; only clean-up is left
    };

    explicit InstallTransaction(const QString &programDir);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction &) = delete;
    InstallTransaction &operator=(const InstallTransaction &) = delete;

    // Starts the journal of an installation of `package` for `program`.
    // The package goes once the installation is committed, but only when
    // `dropPackage` says it is the program's own download. Fails while an
    // earlier one is unsettled.
    bool begin(const QString &program, const QString &package, bool dropPackage);
    // An installation of `programDir` is under way or was left behind.
    static bool isPending(const QString &programDir);
    // Takes up the installation a killed run left behind; false when there
    // is none.
    bool resume();

    // Creates `directory` with its missing parents.
    bool makePath(const QString &directory);
    // Creates a new, empty directory of its own inside `parent` (a real
    // directory, never a link; made with its parents when missing) and
    // returns its path with a trailing separator, or an empty string. Only
    // this directory is ever removed again, with everything in it.
    QString makeUnpackDir(const QString &parent);
    // Replaces `target` by a copy of `source`. A replaced file keeps its
    // mode; a new one gets 0644, or 0755 when `source` is executable. The
    // result is never writable by group or others.
    bool copy(const QString &source, const QString &target);
    // Removes the file `target`, if any.
    bool remove(const QString &target);
    bool markPlaced();
    // Puts everything back as it was before the first change. When that
    // fails the journal stays, for a later run to try again.
    bool rollback();
    // Keeps the changes and drops the moved-aside files, the unpack
    // directory and, when it is the program's own download, the package.
    bool commit();

    Phase phase() const { return m_phase; }
    // Why the last step failed, when it can be told.
    QString errorString() const { return m_error; }
    QString program() const { return m_program; }

private:
    QString backupDir() const;
    QString journalPath() const;
    bool record(std::initializer_list<QString> fields);
    bool setAside(const QString &target);
    void dropJournal();
    void removeUnpackDir();

    QString m_programDir;
    std::unique_ptr<InstallJournal> m_journal;
    Phase m_phase = Phase::Applying;
    QString m_program;
    QString m_package;
    QString m_extractDir; // made by this installation, or empty
    bool m_dropPackage = false;
    QString m_error;
    QHash<QString, QString> m_backups; // target -> its original, moved aside
    QStringList m_touched; // targets this installation has written or cleared, in order
    QSet<QString> m_touchedSet;
    QStringList m_createdDirs; // parents before children
};

#endif
