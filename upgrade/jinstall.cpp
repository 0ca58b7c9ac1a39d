#include "jinstall.h"
#include "installarchive.h"
#include "installmanifest.h"
#include "installpath.h"
#include "installprocess.h"
#include "installtransaction.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QStorageInfo>

#include <cstdio>

namespace {
const QString kManifestName = QStringLiteral("install_list");
// A new program that is still alive after this long is taken to run; until
// then the files it replaced are kept.
constexpr int kSettleMs = 2000;
// Held by the run that installs, so that no other run takes its journal
// for one left behind; a killed run's lock counts as stale.
const QString kLockName = QStringLiteral(".install-lock");
// Room left over for the journal and the file system's own needs.
constexpr qint64 kSpareBytes = 1 << 20;
constexpr double kMegabyte = 1024.0 * 1024.0;
}

JInstall::JInstall(const QString &package, const QString &program, QObject *parent)
    : QObject(parent)
    , m_package(package)
    , m_program(program)
    , m_unpackedLimit(InstallArchive::kDefaultUnpackedLimit)
{
}

QString JInstall::updateDirectory()
{
    return programDirectory() + QStringLiteral("update");
}

// The update directory is where the program downloads its packages; one
// found there is its own and goes once installed. A package given from
// anywhere else belongs to whoever put it there.
bool JInstall::isOwnDownload(const QString &package)
{
    const QFileInfo info(package);
    const QString updateDir = QFileInfo(updateDirectory()).canonicalFilePath();
    return !updateDir.isEmpty() && info.isFile() && !info.isSymLink()
           && QFileInfo(info.absolutePath()).canonicalFilePath() == updateDir;
}

QString JInstall::programDirectory()
{
    return QCoreApplication::applicationDirPath() + QDir::separator();
}

bool JInstall::fail(const QString &message)
{
    std::fputs(qPrintable(message + QLatin1Char('\n')), stderr);
    return false;
}

// The real path of `program` when it is a regular file below the program
// directory; empty otherwise, links leading elsewhere included.
QString JInstall::programInside(const QString &program, const QString &programDir)
{
    const QString canonical = QFileInfo(program).canonicalFilePath();
    const QString dir = QFileInfo(programDir).canonicalFilePath();
    if (canonical.isEmpty() || dir.isEmpty() || !QFileInfo(canonical).isFile()
        || !canonical.startsWith(dir + QLatin1Char('/')))
        return QString();
    return canonical;
}

bool JInstall::exec()
{
    const QString programDir = programDirectory();
    const QString package = QFileInfo(m_package).absoluteFilePath();
    const QString program = programInside(m_program, programDir);
    if (program.isEmpty())
        return fail(tr("要更新的程序必须是升级程序所在目录中的文件：") + m_program);

    // Everything is checked before the program is stopped.
    InstallArchive archive(package, m_unpackedLimit);
    if (!archive.check(QString()))
        return fail(tr("安装包无法使用：") + archive.errorString());
    if (!archive.hasFile(kManifestName))
        return fail(tr("安装包中没有安装清单 install_list"));
    const InstallManifest manifest = InstallManifest::parse(archive.fileData(kManifestName));
    if (!pathsAreSafe(archive, manifest, programDir))
        return fail(tr("安装清单中有无效的路径，或安装包中缺少清单所列的文件"));

    // Unpacked once and copied once more: a disk that cannot hold both is
    // found full now, not half-way through replacing the program.
    const QStorageInfo disk(programDir);
    const qint64 needed = 2 * archive.unpackedSize() + kSpareBytes;
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < needed)
        return fail(tr("磁盘空间不足：安装需要约 %1 MB，%2 所在的磁盘只剩 %3 MB")
                        .arg(double(needed) / kMegabyte, 0, 'f', 1)
                        .arg(QDir::toNativeSeparators(programDir))
                        .arg(double(disk.bytesAvailable()) / kMegabyte, 0, 'f', 1));
    const QFileInfo updateDir(updateDirectory());
    if (updateDir.isSymLink() || (updateDir.exists() && !updateDir.isDir()))
        return fail(tr("程序目录中的 update 不是普通目录，不能在其中解压安装包：") + updateDir.filePath());

    m_program = program;
    QLockFile lock(programDir + kLockName);
    if (!lock.tryLock(0))
        return fail(tr("另一个安装正在进行"));
    // Files are only replaced once every copy of the program has ended.
    if (!InstallProcess::stop(m_program)) {
        startUnlessRunning(m_program);
        return fail(tr("无法停止程序：") + m_program);
    }
    return install(archive, manifest, programDir);
}

bool JInstall::install(InstallArchive &archive, const InstallManifest &manifest, const QString &programDir)
{
    InstallTransaction transaction(programDir);
    const QString package = QFileInfo(m_package).absoluteFilePath();
    // The package is unpacked into a directory made for it here and for
    // nothing else, never into one that may hold someone's files.
    QString extractDir;
    const bool placed = transaction.begin(m_program, package, isOwnDownload(package))
                        && !(extractDir = transaction.makeUnpackDir(updateDirectory())).isEmpty()
                        && archive.extractTo(extractDir) && apply(transaction, manifest, extractDir, programDir)
                        && transaction.markPlaced();
    if (!placed) {
        const bool restored = transaction.rollback();
        startUnlessRunning(m_program);
        const QString why = !transaction.errorString().isEmpty() ? transaction.errorString() : archive.errorString();
        const QString reason = why.isEmpty() ? QString() : QStringLiteral("（%1）").arg(why);
        return fail(restored ? tr("安装失败，已恢复原来的文件") + reason
                             : tr("安装失败，原来的文件未能全部恢复，将在下次运行时重试") + reason);
    }

    // The originals stay aside until the new program has shown it runs.
    const qint64 pid = InstallProcess::start(m_program);
    if (pid < 0 || !InstallProcess::staysUp(pid, kSettleMs)) {
        InstallProcess::stop(m_program);
        const bool restored = transaction.rollback();
        startUnlessRunning(m_program);
        return fail(restored ? tr("新版本无法启动，已恢复旧版本")
                             : tr("新版本无法启动，旧版本未能全部恢复，将在下次运行时重试"));
    }
    // The new program runs; leftovers of a failed clean-up go with the next run.
    transaction.commit();
    return true;
}

bool JInstall::recover()
{
    const QString lockPath = programDirectory() + kLockName;
    if (!InstallTransaction::isPending(programDirectory())) {
        // A run killed before it began its journal leaves only its lock;
        // taking and releasing that stale lock removes the file.
        if (QFileInfo::exists(lockPath)) {
            QLockFile stale(lockPath);
            if (stale.tryLock(0))
                stale.unlock();
        }
        return true;
    }
    QLockFile lock(lockPath);
    if (!lock.tryLock(0))
        return true; // not cut off: the run holding the lock is still at work
    InstallTransaction transaction(programDirectory());
    if (!transaction.resume())
        return true;
    // Cut off while the new program was starting: if it runs, the
    // installation went through.
    const QString running = programInside(transaction.program(), programDirectory());
    const bool newProgramRuns = transaction.phase() == InstallTransaction::Phase::Placed && !running.isEmpty()
                                && !InstallProcess::running(running).isEmpty();
    const bool settled = transaction.phase() == InstallTransaction::Phase::Committed || newProgramRuns
                             ? transaction.commit()
                             : transaction.rollback();
    // Only now is the program file back in place when the run was cut off
    // while it lay aside.
    const QString program = programInside(transaction.program(), programDirectory());
    if (!program.isEmpty())
        startUnlessRunning(program);
    if (!settled)
        return fail(tr("上次中断的安装无法恢复，备份保存在 %1")
                        .arg(QDir(programDirectory()).filePath(QStringLiteral(".install-backup"))));
    return true;
}

bool JInstall::pathsAreSafe(const InstallArchive &archive, const InstallManifest &manifest,
                            const QString &programDir) const
{
    for (const InstallManifest::Entry &entry : manifest.copies()) {
        if (!InstallPath::isPlainRelative(entry.source)
            || !InstallPath::staysInside(programDir, entry.target)
            || !archive.hasFile(QDir::cleanPath(entry.source)))
            return false;
    }
    for (const InstallManifest::Entry &entry : manifest.removals()) {
        if (!InstallPath::staysInside(programDir, entry.target))
            return false;
    }
    return true;
}

bool JInstall::apply(InstallTransaction &transaction, const InstallManifest &manifest,
                     const QString &extractDir, const QString &programDir)
{
    for (const InstallManifest::Entry &entry : manifest.copies()) {
        const QString target = programDir + entry.target;
        if (!transaction.makePath(QFileInfo(target).path()))
            return false;
        if (!transaction.copy(extractDir + entry.source, target))
            return false;
    }
    // a removal that fails leaves a stale file behind, which is harmless
    for (const InstallManifest::Entry &entry : manifest.removals())
        transaction.remove(programDir + entry.target);
    return true;
}

bool JInstall::startUnlessRunning(const QString &program)
{
    if (!QFileInfo(program).isFile() || !InstallProcess::running(program).isEmpty())
        return true;
    return InstallProcess::start(program) > 0;
}
