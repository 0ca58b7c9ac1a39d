#ifndef INSTALLTRANSACTION_H
#define INSTALLTRANSACTION_H

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class QTemporaryDir;

// The changes of one installation in the program directory, kept so that
// they can be undone: every file replaced or removed is moved aside first,
// every file and directory created is remembered.
class InstallTransaction
{
public:
    explicit InstallTransaction(const QString &programDir);
    ~InstallTransaction();
    InstallTransaction(const InstallTransaction &) = delete;
    InstallTransaction &operator=(const InstallTransaction &) = delete;

    // Creates `directory` with its missing parents.
    bool makePath(const QString &directory);
    // Replaces `target` by a copy of `source`.
    bool copy(const QString &source, const QString &target);
    // Removes the file `target`, if any.
    bool remove(const QString &target);
    // Puts everything back as it was before the first change.
    bool rollback();
    // Keeps the changes and drops the moved-aside files.
    void commit();

private:
    bool setAside(const QString &target);

    QString m_programDir;
    std::unique_ptr<QTemporaryDir> m_backupDir;
    QHash<QString, QString> m_backups; // target -> its original, moved aside
    QSet<QString> m_touched; // targets this installation has written or cleared
    QStringList m_createdDirs; // parents before children
};

#endif
