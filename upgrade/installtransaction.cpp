#include "installtransaction.h"
#include "installjournal.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QRandomGenerator>

namespace {

const QString kBackupDirName = QStringLiteral(".install-backup");
const QString kJournalName = QStringLiteral("journal");

const QString kBegin = QStringLiteral("begin");
const QString kDir = QStringLiteral("dir");
const QString kKeep = QStringLiteral("keep");
const QString kNew = QStringLiteral("new");
const QString kPlaced = QStringLiteral("placed");
const QString kCommitted = QStringLiteral("committed");
const QString kFreshExtractDir = QStringLiteral("fresh");
const QString kUnpack = QStringLiteral("unpack");
const QString kDropPackage = QStringLiteral("drop-package");
const QString kUnpackPrefix = QStringLiteral(".unpack-");
constexpr int kUnpackNameTries = 16;

constexpr QFile::Permissions kModeBits = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                         | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
constexpr QFile::Permissions kPlainFile = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
constexpr QFile::Permissions kExecutable = kModeBits;

bool isPresent(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

} // namespace

InstallTransaction::InstallTransaction(const QString &programDir)
    : m_programDir(programDir)
{
}

InstallTransaction::~InstallTransaction() = default;

QString InstallTransaction::backupDir() const
{
    return QDir(m_programDir).filePath(kBackupDirName) + QLatin1Char('/');
}

QString InstallTransaction::journalPath() const
{
    return backupDir() + kJournalName;
}

bool InstallTransaction::record(std::initializer_list<QString> fields)
{
    return m_journal && m_journal->append(QJsonArray::fromStringList(QStringList(fields)));
}

bool InstallTransaction::begin(const QString &program, const QString &package, bool dropPackage)
{
    if (isPresent(backupDir()) || !QDir().mkdir(backupDir()))
        return false;
    m_journal = std::make_unique<InstallJournal>(journalPath());
    m_program = program;
    m_package = package;
    m_dropPackage = dropPackage;
    // The two empty fields once named an extract directory beside the
    // package; journals written that way are still read.
    return m_journal->create()
           && record({kBegin, program, package, QString(), QString(), dropPackage ? kDropPackage : QString()});
}

QString InstallTransaction::makeUnpackDir(const QString &parent)
{
    const QFileInfo info(parent);
    if (!isPresent(parent) && !makePath(parent))
        return QString();
    if (info.isSymLink() || !QFileInfo(parent).isDir())
        return QString();
    for (int i = 0; i < kUnpackNameTries; ++i) {
        const QString dir = QDir(parent).filePath(
            kUnpackPrefix + QString::number(QRandomGenerator::global()->generate64(), 36));
        // mkdir fails on anything already there, a link included: what is
        // made here is this installation's own. Recorded only once made, so
        // that a failed attempt never names someone else's directory.
        if (!QDir().mkdir(dir))
            continue;
        if (!QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner)
            || !record({kUnpack, dir})) {
            QDir().rmdir(dir);
            return QString();
        }
        m_extractDir = dir + QLatin1Char('/');
        return m_extractDir;
    }
    return QString();
}

bool InstallTransaction::isPending(const QString &programDir)
{
    return isPresent(InstallTransaction(programDir).backupDir());
}

bool InstallTransaction::resume()
{
    if (!isPresent(backupDir()))
        return false;
    const QList<QJsonArray> records = InstallJournal::read(journalPath());
    // Without its first record a journal was cut off before any change:
    // nothing has been moved aside yet.
    if (records.isEmpty() || records.first().at(0).toString() != kBegin) {
        QFile::remove(journalPath());
        QDir(backupDir()).removeRecursively();
        return false;
    }
    for (const QJsonArray &record : records) {
        const QString kind = record.at(0).toString();
        const QString path = record.at(1).toString();
        if (kind == kBegin) {
            m_program = path;
            m_package = record.at(2).toString();
            // an older tool unpacked beside the package, into a directory
            // it noted as its own when it had made it
            if (record.at(4).toString() == kFreshExtractDir)
                m_extractDir = record.at(3).toString();
            m_dropPackage = record.at(5).toString() == kDropPackage || record.at(4).toString() == kFreshExtractDir;
        } else if (kind == kUnpack) {
            m_extractDir = path + QLatin1Char('/');
        } else if (kind == kDir) {
            m_createdDirs.append(path);
        } else if ((kind == kKeep || kind == kNew) && !m_touchedSet.contains(path)) {
            if (kind == kKeep)
                m_backups.insert(path, record.at(2).toString());
            m_touched.append(path);
            m_touchedSet.insert(path);
        } else if (kind == kPlaced) {
            m_phase = Phase::Placed;
        } else if (kind == kCommitted) {
            m_phase = Phase::Committed;
        }
    }
    m_journal = std::make_unique<InstallJournal>(journalPath());
    return m_journal->reopen();
}

bool InstallTransaction::makePath(const QString &directory)
{
    QStringList missing;
    for (QString probe = QDir::cleanPath(directory); !isPresent(probe);) {
        missing.prepend(probe);
        const QString parent = QFileInfo(probe).path();
        if (parent == probe)
            break;
        probe = parent;
    }
    // not left to the umask: a directory others may write to lets them
    // put files beside the program
    for (const QString &dir : qAsConst(missing)) {
        if (!record({kDir, dir}) || !QDir().mkdir(dir))
            return false;
        m_createdDirs.append(dir);
        if (!QFile::setPermissions(dir, kExecutable))
            return false;
    }
    return QFileInfo(directory).isDir();
}

bool InstallTransaction::copy(const QString &source, const QString &target)
{
    if (!setAside(target))
        return false;
    const QString original = m_backups.value(target);
    QFile::Permissions mode = QFileInfo(source).permissions() & QFile::ExeOwner ? kExecutable : kPlainFile;
    if (!original.isEmpty() && QFileInfo(original).isFile() && !QFileInfo(original).isSymLink())
        mode = QFileInfo(original).permissions() & kModeBits;
    QFile from(source);
    if (!from.copy(target)) {
        m_error = QCoreApplication::translate("InstallTransaction", "无法写入 %1：%2").arg(target, from.errorString());
        return false;
    }
    return QFile::setPermissions(target, mode);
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
    const bool present = isPresent(target);
    if (present && info.isDir() && !info.isSymLink())
        return false;
    if (m_touchedSet.contains(target))
        return !present || QFile::remove(target);
    if (present) {
        const QString aside = backupDir() + QString::number(m_backups.size());
        if (!record({kKeep, target, aside}) || !QFile::rename(target, aside))
            return false;
        m_backups.insert(target, aside);
    } else if (!record({kNew, target})) {
        return false;
    }
    m_touched.append(target);
    m_touchedSet.insert(target);
    return true;
}

bool InstallTransaction::markPlaced()
{
    if (!record({kPlaced}))
        return false;
    m_phase = Phase::Placed;
    return true;
}

// Safe to repeat after a kill in the middle: an original that is no longer
// aside was either never moved or is already back.
bool InstallTransaction::rollback()
{
    bool restored = true;
    for (auto it = m_touched.crbegin(); it != m_touched.crend(); ++it) {
        const QString &target = *it;
        const QString aside = m_backups.value(target);
        if (!aside.isEmpty() && !isPresent(aside))
            continue;
        if (isPresent(target) && !QFile::remove(target)) {
            restored = false;
            continue;
        }
        if (!aside.isEmpty() && !QFile::rename(aside, target))
            restored = false;
    }
    removeUnpackDir();
    for (auto it = m_createdDirs.crbegin(); it != m_createdDirs.crend(); ++it)
        QDir().rmdir(*it);
    // an original that could not be put back must not vanish with the journal
    if (restored)
        dropJournal();
    else if (m_journal)
        m_journal->close();
    return restored;
}

bool InstallTransaction::commit()
{
    // Once this record is written a later run finishes rather than undoes.
    if (m_phase != Phase::Committed && !record({kCommitted}))
        return false;
    m_phase = Phase::Committed;
    for (const QString &aside : qAsConst(m_backups))
        QFile::remove(aside);
    removeUnpackDir();
    if (m_dropPackage && !m_package.isEmpty())
        QFile::remove(m_package);
    dropJournal();
    return true;
}

void InstallTransaction::removeUnpackDir()
{
    // Only the directory this installation made; a link put in its place
    // is removed as a link, never followed.
    const QString dir = QDir::cleanPath(m_extractDir);
    if (m_extractDir.isEmpty())
        return;
    if (QFileInfo(dir).isSymLink())
        QFile::remove(dir);
    else
        QDir(dir).removeRecursively();
    m_extractDir.clear();
}

void InstallTransaction::dropJournal()
{
    // The backup directory is only this transaction's own once it has
    // started or taken up the journal in it.
    if (m_journal) {
        m_journal->close();
        m_journal.reset();
        QFile::remove(journalPath());
        QDir(backupDir()).removeRecursively();
    }
    m_backups.clear();
    m_touched.clear();
    m_touchedSet.clear();
    m_createdDirs.clear();
}
