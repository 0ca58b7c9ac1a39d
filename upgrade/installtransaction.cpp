#include "installtransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

InstallTransaction::InstallTransaction(const QString &programDir)
    : m_programDir(programDir)
{
}

InstallTransaction::~InstallTransaction() = default;

bool InstallTransaction::makePath(const QString &directory)
{
    QStringList missing;
    for (QString probe = QDir::cleanPath(directory); !QFileInfo::exists(probe);) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    if (missing.isEmpty())
        return QFileInfo(directory).isDir();
    const bool made = QDir().mkpath(directory);
    for (const QString &dir : qAsConst(missing)) {
        if (QFileInfo(dir).isDir())
            m_createdDirs.append(dir);
    }
    return made;
}

bool InstallTransaction::copy(const QString &source, const QString &target)
{
    if (!setAside(target))
        return false;
    return QFile::copy(source, target);
}

bool InstallTransaction::remove(const QString &target)
{
    return setAside(target);
}

// The first time a target is touched its original is moved aside (renaming
// keeps a running executable intact); later touches only clear what this
// installation itself wrote there.
bool InstallTransaction::setAside(const QString &target)
{
    const QFileInfo info(target);
    const bool present = info.exists() || info.isSymLink();
    if (present && info.isDir() && !info.isSymLink())
        return false;
    if (m_touched.contains(target))
        return !present || QFile::remove(target);
    if (present) {
        if (!m_backupDir) {
            m_backupDir = std::make_unique<QTemporaryDir>(m_programDir + QStringLiteral(".install-backup-XXXXXX"));
            if (!m_backupDir->isValid())
                return false;
        }
        const QString aside = m_backupDir->filePath(QString::number(m_backups.size()));
        if (!QFile::rename(target, aside))
            return false;
        m_backups.insert(target, aside);
    }
    m_touched.insert(target);
    return true;
}

bool InstallTransaction::rollback()
{
    bool restored = true;
    for (const QString &target : qAsConst(m_touched)) {
        const QFileInfo info(target);
        if ((info.exists() || info.isSymLink()) && !QFile::remove(target))
            restored = false;
    }
    for (auto it = m_backups.cbegin(); it != m_backups.cend(); ++it) {
        if (!QFile::rename(it.value(), it.key()))
            restored = false;
    }
    for (auto it = m_createdDirs.crbegin(); it != m_createdDirs.crend(); ++it)
        QDir().rmdir(*it);
    // an original that could not be put back must not vanish with the backups
    if (!restored && m_backupDir)
        m_backupDir->setAutoRemove(false);
    m_backups.clear();
    m_touched.clear();
    m_createdDirs.clear();
    return restored;
}

void InstallTransaction::commit()
{
    m_backups.clear();
    m_touched.clear();
    m_createdDirs.clear();
    m_backupDir.reset();
}
