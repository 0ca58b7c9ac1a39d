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

namespace {
const QString kManifestName = QStringLiteral("install_list");
}

JInstall::JInstall(const QString &package, const QString &program, QObject *parent)
    : QObject(parent)
    , m_package(package)
    , m_program(program)
{
}

QString JInstall::extractDirFor(const QString &package)
{
    const int dot = package.lastIndexOf(QLatin1Char('.'));
    return (dot < 0 ? package : package.left(dot)) + QDir::separator();
}

bool JInstall::exec()
{
    // Files are only replaced once every copy of the program has ended.
    if (QFileInfo(m_program).isFile() && !InstallProcess::stop(m_program)) {
        startProgramUnlessRunning();
        return false;
    }
    if (!install()) {
        startProgramUnlessRunning();
        return false;
    }
    return startProgramUnlessRunning();
}

bool JInstall::install()
{
    const QString extractDir = extractDirFor(m_package);
    const QString programDir = QCoreApplication::applicationDirPath() + QDir::separator();

    // Everything is checked before the first byte is written.
    const InstallArchive archive(m_package);
    if (!archive.isReadable() || !archive.hasFile(kManifestName))
        return false;
    const InstallManifest manifest = InstallManifest::parse(archive.fileData(kManifestName));
    if (!pathsAreSafe(archive, manifest, extractDir, programDir))
        return false;

    const bool extractDirIsNew = !QFileInfo::exists(extractDir);
    InstallTransaction transaction(programDir);
    const bool done = transaction.makePath(extractDir) && archive.extractTo(extractDir)
                      && apply(transaction, manifest, extractDir, programDir);
    if (!done) {
        if (extractDirIsNew)
            QDir(extractDir).removeRecursively();
        transaction.rollback();
        return false;
    }
    transaction.commit();
    QDir(extractDir).removeRecursively();
    QFile::remove(m_package);
    return true;
}

bool JInstall::pathsAreSafe(const InstallArchive &archive, const InstallManifest &manifest,
                            const QString &extractDir, const QString &programDir) const
{
    if (!archive.entriesStayInside(extractDir))
        return false;
    for (const InstallManifest::Entry &entry : manifest.copies()) {
        if (!InstallPath::staysInside(extractDir, entry.source)
            || !InstallPath::staysInside(programDir, entry.target))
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

bool JInstall::startProgramUnlessRunning() const
{
    if (!QFileInfo(m_program).isFile())
        return true;
    if (!InstallProcess::running(m_program).isEmpty())
        return true;
    return InstallProcess::start(m_program);
}
