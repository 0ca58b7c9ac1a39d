/*
 * Tests the updater tool's install path and how it settles an install that was cut off. Each test
 * function copies the tool into a fresh program directory under a temporary root and builds a
 * package with InstallTestZip, the system zip or by hand. It runs the tool as a child process and
 * then compares directory trees and the program's log with what the case demands. snapshot, taken
 * before and after a run, is the main check that a refused or failed install changes nothing; with
 * times it also catches directories made and removed again. Some cases leave a journal, a held
 * lock or a killed run behind and expect a run without arguments to settle it.
 */
#include "installtestprogram.h"
#include "installtestzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Runs copies of the updater tool in a temporary program directory (with a
// blank in its name) against packages written by the test, with a stand-in
// for the reader that logs when it starts and ends.
class TestJInstall : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void installsByManifest();
    void unsafePackageWritesNothing_data();
    void unsafePackageWritesNothing();
    void refusedBeforeTheProgramIsStopped_data();
    void refusedBeforeTheProgramIsStopped();
    void modesAreSafeWhateverThePackageSays();
    void failedCopyRestoresFilesAndRestartsProgram();
    void newProgramThatCannotRunIsRolledBack_data();
    void newProgramThatCannotRunIsRolledBack();
    void cutOffInstallIsSettledOnTheNextRun_data();
    void cutOffInstallIsSettledOnTheNextRun();
    void stopsOnlyTheProgramWaitsForItAndStartsNewVersion();
    void programIgnoringTheRequestToEndIsForced();
    void commandsThatDoNothing_data();
    void commandsThatDoNothing();
    void updateEndsWhenItsDialogFinishes();
    void unpacksOnlyIntoADirectoryOfItsOwn_data();
    void unpacksOnlyIntoADirectoryOfItsOwn();
    void recoveryStartsTheProgramItPutBack();
    void lockOfARunKilledEarlyGoesWithTheNextRun();
    void refusalSaysWhy_data();
    void refusalSaysWhy();
    void packagesOfEveryValidFormInstall_data();
    void packagesOfEveryValidFormInstall();
    void fullDiskIsToldBeforeAnythingStops();

private:
    QString path(const QString &relative) const { return m_root->filePath(relative); }
    QString appPath(const QString &relative) const { return path(QStringLiteral("program dir/") + relative); }
    // The default package lies in the program's own update/ folder, where several cases expect a
    // successful install to delete it.
    QString package() const { return appPath(QStringLiteral("update/2.0.5.zip")); }
    QString program() const { return appPath(QStringLiteral("reader")); }

    static void write(const QString &file, const QByteArray &data);
    static QByteArray read(const QString &file);
    // WithTimes makes snapshot record each directory's modification time; WithoutTimes leaves
    // directories with an empty value.
    enum Times { WithoutTimes, WithTimes };
    static QMap<QString, QByteArray> snapshot(const QString &dir, Times times,
                                              const QStringList &ignored = {});
    // Returns the tool's exit code, -1 when it did not end within timeoutMs and had to be killed,
    // or -2 when it crashed.
    int runTool(const QStringList &args, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_root;
    // Reset from the system environment in init, so a variable a row inserts never leaks into the
    // next row.
    QProcessEnvironment m_environment;
    // Standard error of the last runTool call that ended in time; a timed-out run leaves it as it
    // was.
    QByteArray m_toolErrors;
};

namespace {

// Gives the modification time as seconds, a dot and nanoseconds, or "?" when stat fails. A
// directory's time changes whenever an entry is added to it or removed, so even a short-lived file
// below it shows.
QByteArray changeTime(const QString &file)
{
    struct stat info {};
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QByteArray("?");
    return QByteArray::number(qint64(info.st_mtim.tv_sec)) + '.' + QByteArray::number(qint64(info.st_mtim.tv_nsec));
}

} // namespace

void TestJInstall::init()
{
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
    QVERIFY(QDir().mkpath(appPath(QStringLiteral("update"))));
    QVERIFY(QDir().mkpath(path(QStringLiteral("outside"))));
    QVERIFY(QFile::copy(QStringLiteral(UPGRADE_TOOL_PATH), appPath(QStringLiteral("upgrade"))));
    // the program to update, not running unless a test starts it
    QVERIFY(QFile::copy(QStringLiteral(STANDIN_PATH), program()));
    write(path(QStringLiteral("outside/victim.txt")), "victim");
    m_environment = QProcessEnvironment::systemEnvironment();
    m_toolErrors.clear();
}

void TestJInstall::cleanup()
{
    InstallTestProgram::killBelow(m_root->path());
    m_root.reset();
}

void TestJInstall::write(const QString &file, const QByteArray &data)
{
    // Parent directories are made first, so a test can write nested paths in one call.
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), qint64(data.size()));
}

QByteArray TestJInstall::read(const QString &file)
{
    QFile in(file);
    // A missing file reads as "<missing>", so comparisons show its absence instead of an empty
    // content.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// Every entry below `dir`: directories end in "/", links show their target,
// files their content (or their size when large). With times, a directory
// also shows when it last changed, so that even a directory made and
// removed again leaves a trace.
QMap<QString, QByteArray> TestJInstall::snapshot(const QString &dir, Times times, const QStringList &ignored)
{
    QMap<QString, QByteArray> entries;
    // Hidden entries are included so dot-named folders and files the tool makes show up. Without
    // FollowSymlinks the walk does not descend through links, so linked content is not listed a
    // second time under the link.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(dir).relativeFilePath(file);
        // ignored holds relative names without a trailing slash; only that one entry is skipped,
        // and the walk still lists what lies below an ignored directory.
        if (ignored.contains(name))
            continue;
        // A link is checked first because a link to a directory also reports isDir.
        if (info.isSymLink())
            entries.insert(name, "-> " + info.symLinkTarget().toUtf8());
        else if (info.isDir())
            entries.insert(name + QLatin1Char('/'), times == WithTimes ? changeTime(file) : QByteArray());
        else
            entries.insert(name, info.size() > 4096 ? QByteArray::number(info.size()) : read(file));
    }
    return entries;
}

int TestJInstall::runTool(const QStringList &args, int timeoutMs)
{
    QProcess tool;
    tool.setProgram(appPath(QStringLiteral("upgrade")));
    tool.setArguments(args);
    tool.setProcessEnvironment(m_environment);
    tool.start();
    // A run that hangs is killed and reaped, so no tool outlives the test; m_toolErrors is not
    // updated on this path.
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    m_toolErrors = tool.readAllStandardError();
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
}

void TestJInstall::installsByManifest()
{
    // After the install replace.dat must hold the new content, old.dat and drop.dat must be gone
    // and keep.dat must stay, as the expected tree below shows.
    write(appPath(QStringLiteral("replace.dat")), "old contents");
    write(appPath(QStringLiteral("old.dat")), "obsolete");
    write(appPath(QStringLiteral("keep.dat")), "kept");
    write(appPath(QStringLiteral("drop.dat")), "dropped");
    // The manifest mixes a comment line, blanks around '@' that must be trimmed, a last line
    // without a newline and a NUL byte. c.txt after the NUL is in the package but must not be
    // installed, and the junk there is no error.
    const QByteArray manifest = QByteArray("# package 2.0.5\n"
                                           "bin/a.dat\n"
                                           "   lib/b.txt @ doc/b.txt  \n"
                                           "-old.dat\n"
                                           "-keep.dat@drop.dat\n"
                                           "replace.dat\n"
                                           "n.dat")
                                + '\0' + QByteArray("trailing junk\n\nc.txt\n");
    // bin is also added as an explicit directory entry beside the file inside it.
    QVERIFY(InstallTestZip()
                .dir("bin")
                .file("bin/a.dat", "A")
                .file("lib/b.txt", "B")
                .file("c.txt", "C")
                .file("replace.dat", "new contents")
                .file("n.dat", "N")
                .file("install_list", manifest)
                .save(package()));

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    // The program was not running before, yet one start line is expected: the tool starts it after
    // installing.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 1, 10000);
    QVERIFY(InstallTestProgram::runs(InstallTestProgram::pidOf(InstallTestProgram::log(appPath(QString())).at(0))));
    // The tree is compared whole, so this also checks that old.dat, drop.dat, c.txt, lib/, the
    // package and any unpack, backup or lock entry are absent. update/ remains, empty.
    QMap<QString, QByteArray> expected = {
        {QStringLiteral("upgrade"), QByteArray::number(QFileInfo(appPath(QStringLiteral("upgrade"))).size())},
        {QStringLiteral("update/"), QByteArray()},
        {QStringLiteral("bin/"), QByteArray()},
        {QStringLiteral("bin/a.dat"), "A"},
        {QStringLiteral("doc/"), QByteArray()},
        {QStringLiteral("doc/b.txt"), "B"},
        {QStringLiteral("replace.dat"), "new contents"},
        {QStringLiteral("n.dat"), "N"},
        {QStringLiteral("keep.dat"), "kept"},
    };
    // The program and its log are left out, since only the files the manifest touches are compared
    // by content.
    QCOMPARE(snapshot(appPath(QString()), WithoutTimes, {QStringLiteral("reader"), QStringLiteral("standin.log")}),
             expected);
}

void TestJInstall::unsafePackageWritesNothing_data()
{
    QTest::addColumn<QByteArray>("manifest");  // null: no manifest in the package
    QTest::addColumn<QByteArray>("extraName"); // "@ROOT@" stands for the test's root
    QTest::addColumn<QString>("extraKind");    // "file", "link", "garbage" or ""
    QTest::addColumn<bool>("linkedDir");       // program dir holds "linkdir" -> outside

    // A valid manifest, so in the rows that use it only the extra entry is at fault.
    const QByteArray plain("ok.txt\n");
    QTest::newRow("entry climbing out") << plain << QByteArray("../escape.txt") << "file" << false;
    QTest::newRow("entry climbing out of a subdirectory")
        << plain << QByteArray("sub/../../../escape.txt") << "file" << false;
    QTest::newRow("absolute entry") << plain << QByteArray("@ROOT@/outside/abs.txt") << "file" << false;
    // The entry is a symbolic link whose target is the test root's outside/ folder.
    QTest::newRow("symbolic link entry") << plain << QByteArray("link") << "link" << false;
    QTest::newRow("copy target climbing out")
        << QByteArray("ok.txt@../escape.txt\n") << QByteArray() << "" << false;
    QTest::newRow("copy source climbing out")
        << QByteArray("../../../outside/victim.txt@stolen.txt\n") << QByteArray() << "" << false;
    QTest::newRow("absolute copy target")
        << QByteArray("ok.txt@@ROOT@/outside/abs.txt\n") << QByteArray() << "" << false;
    QTest::newRow("removal climbing out")
        << QByteArray("ok.txt\n-../outside/victim.txt\n") << QByteArray() << "" << false;
    QTest::newRow("absolute removal")
        << QByteArray("ok.txt\n-@ROOT@/outside/victim.txt\n") << QByteArray() << "" << false;
    // These paths stay inside the program folder by name, but linkdir is a real link to outside/
    // made before the run.
    QTest::newRow("copy target through a linked directory")
        << QByteArray("ok.txt@linkdir/escape.txt\n") << QByteArray() << "" << true;
    QTest::newRow("removal through a linked directory")
        << QByteArray("ok.txt\n-linkdir/victim.txt\n") << QByteArray() << "" << true;
    // Both of these last rows must be refused even though no path in them leaves the program
    // folder.
    QTest::newRow("no manifest") << QByteArray() << QByteArray() << "" << false;
    QTest::newRow("copy source missing from the package")
        << QByteArray("ok.txt\nmissing.txt\n") << QByteArray() << "" << false;
}

void TestJInstall::unsafePackageWritesNothing()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, extraName);
    QFETCH(QString, extraKind);
    QFETCH(bool, linkedDir);

    // The root in its encoded file-name bytes, so it can be put into manifest lines and entry
    // names.
    const QByteArray root = QFile::encodeName(m_root->path());
    manifest.replace("@ROOT@", root);
    extraName.replace("@ROOT@", root);
    InstallTestZip zip;
    zip.file("ok.txt", "fine");
    if (extraKind == QLatin1String("file"))
        zip.file(extraName, "escaped");
    else if (extraKind == QLatin1String("link"))
        zip.symLink(extraName, root + "/outside");
    if (!manifest.isNull())
        zip.file("install_list", manifest);
    QVERIFY(zip.save(package()));
    // The link is made before the snapshot, so it belongs to the state the run must leave as it
    // was.
    if (linkedDir)
        QVERIFY(QFile::link(path(QStringLiteral("outside")), appPath(QStringLiteral("linkdir"))));
    // The whole root is snapshotted with times, so any write outside or inside, or any folder made
    // and removed again, fails the comparison.
    const auto before = snapshot(m_root->path(), WithTimes);

    // Only a positive exit code counts as a refusal; -1 and -2 mean the tool hung or crashed.
    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

namespace {

QByteArray goodPackage()
{
    // patched takes the last 22 bytes of this package as the end record, which holds only while
    // the package has no archive comment.
    return InstallTestZip().file("version.txt", "2").file("install_list", "version.txt\n").bytes();
}

// Size of the ZIP end-of-central-directory record when it carries no comment.
constexpr int kEndRecordSize = 22;

// Reads four bytes at `at` as little-endian: i runs from 3 down, so byte at+3 ends up highest;
// bytes 2e 00 00 00 give 46.
quint32 le32(const QByteArray &data, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data.at(at + i));
    return value;
}

// The package with four little-endian bytes replaced: `field` counts from
// the end record ("end") or from the first directory record ("entry").
QByteArray patched(const char *record, int field, quint32 value)
{
    QByteArray zip = goodPackage();
    const int end = zip.size() - kEndRecordSize;
    // For "end" the field counts from the end record, where offset 12 is the central directory's
    // size. For "entry" the offset stored at byte 16 of the end record leads to the first
    // directory record, where 20 is the packed size, 24 the unpacked size and 42 the local
    // header's offset.
    const int at = (qstrcmp(record, "end") == 0 ? end : int(le32(zip, end + 16))) + field;
    // The value is written low byte first: 0x80000000 becomes 00 00 00 80.
    for (int i = 0; i < 4; ++i)
        zip[at + i] = static_cast<char>(value >> (8 * i));
    return zip;
}

} // namespace

void TestJInstall::refusedBeforeTheProgramIsStopped_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("programKind"); // where the program argument points
    QTest::addColumn<qint64>("unpackedLimit"); // 0: the tool's own

    const QByteArray good = goodPackage();
    // 8 MiB of zeros, far more than the 1 MiB limit set for the first zip bomb row.
    const QByteArray zeros(8 << 20, '\0');
    // These four rows keep a valid package and vary only where the program argument leads.
    QTest::newRow("program outside the tool's folder") << good << "outside" << qint64(0);
    QTest::newRow("link in the tool's folder to a program outside") << good << "link" << qint64(0);
    QTest::newRow("program path names a directory") << good << "directory" << qint64(0);
    QTest::newRow("no program at the path") << good << "missing" << qint64(0);
    QTest::newRow("not an archive") << QByteArray("this is no archive at all") << "inside" << qint64(0);
    // found by fuzzing: the directory claims a packed size of FFFFFFFF
    QTest::newRow("packed size of 4 GiB in the directory")
        << QByteArray::fromHex("504b0304140000000800e05a8d5d07a1eadd04000000020000000c000000696e7374616c6c5f6c6973"
                               "744be40200504b01021403140000000800e05a8d5d07a1eaddffffffff020000000c00000000000000"
                               "00000000800100000000696e7374616c6c5f6c697374504b050600000000010001003a0000002e0000"
                               "000000")
        << "inside" << qint64(0);
    // The end record claims a central directory 1000 bytes longer than the whole file.
    QTest::newRow("end record's directory runs past the end of the file")
        << patched("end", 12, quint32(good.size() + 1000)) << "inside" << qint64(0);
    // The local header offset in the directory record points 100 bytes beyond the file.
    QTest::newRow("directory record points past the end of the file")
        << patched("entry", 42, quint32(good.size() + 100)) << "inside" << qint64(0);
    QTest::newRow("packed size larger than the package")
        << patched("entry", 20, quint32(good.size() + 1)) << "inside" << qint64(0);
    // 0x80000000 is 2,147,483,648 bytes, the 2 GiB of the row's name.
    QTest::newRow("unpacked size of 2 GiB") << patched("entry", 24, 0x80000000u) << "inside" << qint64(0);
    // The limit of 1,048,576 bytes is passed in READER_UPDATE_MAX_UNPACKED, and the 8 MiB entry
    // exceeds it.
    QTest::newRow("zip bomb over the limit")
        << InstallTestZip().file("install_list", "version.txt\n").deflated("version.txt", zeros).bytes()
        << "inside" << qint64(1 << 20);
    QTest::newRow("zip bomb claiming a small size")
        << InstallTestZip().file("install_list", "version.txt\n").deflated("version.txt", zeros, 1000).bytes()
        << "inside" << qint64(0);
}

// Nothing is stopped, written or started, and the tool says why; a package
// that would make the reader spin or allocate without end is refused in
// bounded time.
void TestJInstall::refusedBeforeTheProgramIsStopped()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, programKind);
    QFETCH(qint64, unpackedLimit);

    // For "outside" and "link" the running program sits in outside/. For "link" the argument is a
    // link inside the program folder that leads to it.
    const bool outside = programKind == QLatin1String("outside") || programKind == QLatin1String("link");
    const QString running = outside ? path(QStringLiteral("outside/reader")) : program();
    // The program is started before the snapshot, so the run must leave it running with its first
    // log line only.
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), running, "1");
    QVERIFY(pid > 0);
    QString argument = running;
    if (programKind == QLatin1String("link")) {
        argument = appPath(QStringLiteral("reader-link"));
        QVERIFY(QFile::link(running, argument));
    } else if (programKind == QLatin1String("directory")) {
        argument = appPath(QStringLiteral("update"));
    } else if (programKind == QLatin1String("missing")) {
        argument = appPath(QStringLiteral("gone"));
    }
    write(package(), bytes);
    if (unpackedLimit > 0)
        m_environment.insert(QStringLiteral("READER_UPDATE_MAX_UNPACKED"), QString::number(unpackedLimit));
    const auto before = snapshot(m_root->path(), WithTimes);

    // 10 s bounds the run, so a package that makes the tool spin fails here instead of stalling
    // the suite.
    const int exitCode = runTool({QStringLiteral("install"), package(), argument}, 10000);

    QVERIFY2(exitCode != -1, "the tool did not end within 10 s");
    QVERIFY(exitCode > 0);
    // Some reason must be written to standard error.
    QVERIFY(!m_toolErrors.trimmed().isEmpty());
    QVERIFY(InstallTestProgram::runs(pid));
    // One line, its start, shows the tool never asked the program to end.
    QCOMPARE(InstallTestProgram::log(QFileInfo(running).path()).size(), 1);
    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

// A package made on a FAT host has no Unix modes at all, and one with
// mode 0777 asks for files anyone may change; neither may leave the
// program unrunnable or writable by others.
void TestJInstall::modesAreSafeWhateverThePackageSays()
{
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    write(appPath(QStringLiteral("private.txt")), "old");
    write(appPath(QStringLiteral("shared.txt")), "old");
    // private.txt is readable and writable by its owner only (0600) before the install.
    QVERIFY(QFile::setPermissions(appPath(QStringLiteral("private.txt")), QFile::ReadOwner | QFile::WriteOwner));
    // shared.txt starts group-writable at 0664.
    QVERIFY(::chmod(QFile::encodeName(appPath(QStringLiteral("shared.txt"))).constData(), 0664) == 0);
    QVERIFY(::chmod(QFile::encodeName(program()).constData(), 0755) == 0);
    QVERIFY(::chmod(QFile::encodeName(appPath(QStringLiteral("version.txt"))).constData(), 0644) == 0);
    const QByteArray standIn = read(QStringLiteral(STANDIN_PATH));
    // fatFile entries carry no Unix mode. file with a mode sets the regular-file bits 0100000 plus
    // the permissions the package asks for.
    QVERIFY(InstallTestZip()
                .fatFile("reader", standIn)
                .fatFile("version.txt", "2")
                .fatFile("fat-new.txt", "new")
                .fatFile("docs/fat.txt", "doc")
                .file("open-new", "#!/bin/sh\n", 0100777)
                .file("private.txt", "new", 0100777)
                .file("shared.txt", "new", 0100644)
                .file("plain-new.txt", "new", 0100640)
                .fatFile("install_list", "reader\nversion.txt\nfat-new.txt\ndocs/fat.txt\nopen-new\n"
                                         "private.txt\nshared.txt\nplain-new.txt\n")
                .save(package()));

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    // Worked cases: open-new asks for 0777 and gets 0755, and private.txt keeps its own 0600
    // despite 0777. shared.txt goes from 0664 to the package's 0644, and plain-new.txt from 0640
    // to 0644. Files without modes become 0644, the new docs folder 0755, and reader keeps 0755.
    const QList<QPair<QString, int>> expected = {
        {QStringLiteral("reader"), 0755},        {QStringLiteral("version.txt"), 0644},
        {QStringLiteral("fat-new.txt"), 0644},   {QStringLiteral("docs"), 0755},
        {QStringLiteral("docs/fat.txt"), 0644},  {QStringLiteral("open-new"), 0755},
        {QStringLiteral("private.txt"), 0600},   {QStringLiteral("shared.txt"), 0644},
        {QStringLiteral("plain-new.txt"), 0644},
    };
    for (const auto &file : expected) {
        struct stat info {};
        QVERIFY(::stat(QFile::encodeName(appPath(file.first)).constData(), &info) == 0);
        // Masking with 07777 drops the file-type bits; comparing octal strings makes a failure
        // print such as 664 against 644.
        QCOMPARE(QString::number(info.st_mode & 07777, 8), QString::number(file.second, 8));
    }
    // the replaced program runs in its new version
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    const QString restarted = InstallTestProgram::log(appPath(QString())).at(2);
    QCOMPARE(restarted, InstallTestProgram::line("start", InstallTestProgram::pidOf(restarted), "2"));
    QVERIFY(InstallTestProgram::runs(InstallTestProgram::pidOf(restarted)));
}

void TestJInstall::failedCopyRestoresFilesAndRestartsProgram()
{
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    write(appPath(QStringLiteral("a.txt")), "old a");
    // a directory where the package wants a file makes the copy fail
    QVERIFY(QDir().mkpath(appPath(QStringLiteral("taken"))));
    // version.txt, a.txt and fresh/deep/new.txt are written before copying last.txt onto the taken
    // directory fails; the -a.txt line after it is never reached.
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("a.txt", "new a")
                .file("fresh/deep/new.txt", "new")
                .file("install_list", "version.txt\na.txt\nfresh/deep/new.txt\nlast.txt@taken\nlast.txt\n-a.txt\n")
                .file("last.txt", "last")
                .save(package()));
    // The program's log grows during the run and is left out of both snapshots.
    const QStringList log = {QStringLiteral("standin.log")};
    // Taken after the package is saved, so the package in update/ must also still be there after
    // the failure.
    const auto before = snapshot(appPath(QString()), WithoutTimes, log);

    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    // The same tree means a.txt holds its old content again and the created fresh/ and fresh/deep/
    // folders are gone.
    QCOMPARE(snapshot(appPath(QString()), WithoutTimes, log), before);
    QVERIFY(!InstallTestProgram::runs(pid));
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    const QStringList entries = InstallTestProgram::log(appPath(QString()));
    QCOMPARE(entries.at(1), InstallTestProgram::line("exit", pid, "1"));
    // The restarted pid is unknown, so only the line's start and its version 1 at the end are
    // checked.
    QVERIFY(entries.at(2).startsWith(QLatin1String("start ")));
    QVERIFY(entries.at(2).endsWith(QLatin1String(" 1")));
}

void TestJInstall::newProgramThatCannotRunIsRolledBack_data()
{
    QTest::addColumn<QByteArray>("newProgram");

    // One row cannot be executed at all; the other runs but exits with 3 at once.
    QTest::newRow("not a program at all") << QByteArray("this is not a program\n");
    QTest::newRow("a program that ends at once") << QByteArray("#!/bin/sh\nexit 3\n");
}

void TestJInstall::newProgramThatCannotRunIsRolledBack()
{
    QFETCH(QByteArray, newProgram);

    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    write(appPath(QStringLiteral("a.txt")), "old a");
    // The reader entry is a regular file with mode 0755, so it is tried as the new program.
    QVERIFY(InstallTestZip()
                .file("reader", newProgram, 0100755)
                .file("version.txt", "2")
                .file("a.txt", "new a")
                .file("lib/new.txt", "new")
                .file("install_list", "reader\nversion.txt\na.txt\nlib/new.txt\n")
                .save(package()));
    const QStringList log = {QStringLiteral("standin.log")};
    const auto before = snapshot(appPath(QString()), WithoutTimes, log);

    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    QVERIFY(!m_toolErrors.trimmed().isEmpty());
    QCOMPARE(snapshot(appPath(QString()), WithoutTimes, log), before);
    // Three lines: the old program's start, its exit and its start again; the failed new program
    // writes no line.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    const QStringList entries = InstallTestProgram::log(appPath(QString()));
    QCOMPARE(entries.at(1), InstallTestProgram::line("exit", pid, "1"));
    const qint64 oldAgain = InstallTestProgram::pidOf(entries.at(2));
    QCOMPARE(entries.at(2), InstallTestProgram::line("start", oldAgain, "1"));
    QVERIFY(InstallTestProgram::runs(oldAgain));
}

void TestJInstall::cutOffInstallIsSettledOnTheNextRun_data()
{
    QTest::addColumn<bool>("newProgramSurvives");

    QTest::newRow("new program runs: the install is finished") << true;
    QTest::newRow("new program is gone: the install is undone") << false;
}

// The tool is killed while it waits to see the new program run, with the
// originals still aside; its next run, whatever it is asked, settles that.
void TestJInstall::cutOffInstallIsSettledOnTheNextRun()
{
    QFETCH(bool, newProgramSurvives);

    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    write(appPath(QStringLiteral("a.txt")), "old a");
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("a.txt", "new a")
                .file("lib/new.txt", "new")
                .file("install_list", "version.txt\na.txt\nlib/new.txt\n-gone.txt\n")
                .save(package()));
    // gone.txt is written after the package but before the snapshot, so the undo case must bring
    // it back.
    write(appPath(QStringLiteral("gone.txt")), "removed by the package");
    const QStringList log = {QStringLiteral("standin.log")};
    const auto before = snapshot(appPath(QString()), WithoutTimes, log);

    // Run directly instead of through runTool, since the test has to kill it in the middle.
    QProcess tool;
    tool.start(appPath(QStringLiteral("upgrade")), {QStringLiteral("install"), package(), program()});
    QVERIFY(tool.waitForStarted());
    // A third log line means the new program has started; the tool is killed right after.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 20000);
    tool.kill();
    QVERIFY(tool.waitForFinished());
    QVERIFY2(QFileInfo(appPath(QStringLiteral(".install-backup"))).isDir(), "the tool ended before it was killed");
    const QString started = InstallTestProgram::log(appPath(QString())).at(2);
    const qint64 newPid = InstallTestProgram::pidOf(started);
    QCOMPARE(started, InstallTestProgram::line("start", newPid, "2"));
    if (!newProgramSurvives) {
        ::kill(static_cast<pid_t>(newPid), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!InstallTestProgram::runs(newPid), 10000);
    }

    // A run with no arguments must settle the leftover install and still end with 0.
    QCOMPARE(runTool({}), 0);

    if (newProgramSurvives) {
        QCOMPARE(read(appPath(QStringLiteral("version.txt"))), QByteArray("2"));
        QCOMPARE(read(appPath(QStringLiteral("a.txt"))), QByteArray("new a"));
        QCOMPARE(read(appPath(QStringLiteral("lib/new.txt"))), QByteArray("new"));
        QVERIFY(!QFileInfo::exists(appPath(QStringLiteral("gone.txt"))));
        QVERIFY(!QFileInfo::exists(appPath(QStringLiteral(".install-backup"))));
        QVERIFY(!QFileInfo::exists(package()));
        QVERIFY(!QFileInfo::exists(appPath(QStringLiteral("update/2.0.5"))));
        QVERIFY(InstallTestProgram::runs(newPid));
        // After half a second the log still has three lines: the running new program was neither
        // stopped nor started again.
        QTest::qWait(500);
        QCOMPARE(InstallTestProgram::log(appPath(QString())).size(), 3);
        return;
    }
    // Undone: the tree equals the one before, so version.txt, a.txt and gone.txt are restored and
    // lib/new.txt removed.
    QCOMPARE(snapshot(appPath(QString()), WithoutTimes, log), before);
    // A fourth line is the old version, 1, started again by the settling run.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 4, 10000);
    const QString oldAgain = InstallTestProgram::log(appPath(QString())).at(3);
    QCOMPARE(oldAgain, InstallTestProgram::line("start", InstallTestProgram::pidOf(oldAgain), "1"));
    QVERIFY(InstallTestProgram::runs(InstallTestProgram::pidOf(oldAgain)));
}

void TestJInstall::stopsOnlyTheProgramWaitsForItAndStartsNewVersion()
{
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    // A second reader outside the program folder, logging "other", must be left running.
    const qint64 otherPid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), path(QStringLiteral("other/reader")), "other");
    QVERIFY(pid > 0);
    QVERIFY(otherPid > 0);
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("install_list", "version.txt\n")
                .save(package()));

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    QVERIFY(!InstallTestProgram::runs(pid));
    // The stand-in reads version.txt as it leaves: still the old one.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    const QStringList entries = InstallTestProgram::log(appPath(QString()));
    QCOMPARE(entries.at(1), InstallTestProgram::line("exit", pid, "1"));
    const qint64 newPid = InstallTestProgram::pidOf(entries.at(2));
    QCOMPARE(entries.at(2), InstallTestProgram::line("start", newPid, "2"));
    // A pid differing from the old one shows a new process, not the old one still logging.
    QVERIFY(newPid != pid);
    QVERIFY(InstallTestProgram::runs(newPid));
    QVERIFY(InstallTestProgram::runs(otherPid));
    // The other reader's own log keeps just its start line.
    QCOMPARE(InstallTestProgram::log(path(QStringLiteral("other/"))).size(), 1);
    // A successful install deletes the package.
    QVERIFY(!QFileInfo::exists(package()));
}

void TestJInstall::programIgnoringTheRequestToEndIsForced()
{
    // A marker file in the program folder, written before the program starts.
    write(appPath(QStringLiteral("ignore-term")), QByteArray());
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    // The manifest also removes the marker, so it is gone after the install.
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("install_list", "version.txt\n-ignore-term\n")
                .save(package()));

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    QVERIFY(!InstallTestProgram::runs(pid));
    // Two lines, with no exit line between them, show the old program was ended by force; the
    // second is the new version's start.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 2, 10000);
    const QString restarted = InstallTestProgram::log(appPath(QString())).at(1);
    QCOMPARE(restarted, InstallTestProgram::line("start", InstallTestProgram::pidOf(restarted), "2"));
}

void TestJInstall::commandsThatDoNothing_data()
{
    QTest::addColumn<QStringList>("args"); // "@PKG@" and "@PROG@" stand for the paths

    QTest::newRow("no arguments") << QStringList();
    // Too few values, a command word in capitals and an unknown word must all be ignored with exit
    // code 0.
    QTest::newRow("install without program path") << QStringList{"install", "@PKG@"};
    QTest::newRow("command word in capitals") << QStringList{"INSTALL", "@PKG@", "@PROG@"};
    QTest::newRow("unknown command") << QStringList{"remove", "@PKG@", "@PROG@"};
    // One value short of the five the update command takes; the unlistened port 9 is never needed.
    QTest::newRow("update with three values")
        << QStringList{"update", "https://127.0.0.1:9/app/update", "app", "6"};
}

void TestJInstall::commandsThatDoNothing()
{
    QFETCH(QStringList, args);

    write(appPath(QStringLiteral("a.txt")), "old");
    QVERIFY(InstallTestZip().file("a.txt", "new").file("install_list", "a.txt\n").save(package()));
    args.replaceInStrings(QStringLiteral("@PKG@"), package());
    args.replaceInStrings(QStringLiteral("@PROG@"), program());
    // With times, so the run must not even make and remove a folder anywhere below the root.
    const auto before = snapshot(m_root->path(), WithTimes);

    QCOMPARE(runTool(args), 0);

    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

void TestJInstall::updateEndsWhenItsDialogFinishes()
{
    // A port nobody listens on: the hidden dialog's check fails and it
    // rejects itself, which must end the tool, with a failure.
    QTcpServer probe;
    // A port just freed by this server, so the tool's connection is refused at once.
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString url = QStringLiteral("https://127.0.0.1:%1/app/update").arg(port);

    QCOMPARE(runTool({QStringLiteral("update"), url, QStringLiteral("app"), QStringLiteral("6"),
                      QStringLiteral("device")}),
             1);
}

void TestJInstall::unpacksOnlyIntoADirectoryOfItsOwn_data()
{
    QTest::addColumn<QString>("packageAt");  // relative to the test's root
    QTest::addColumn<QString>("beside");     // what lies beside it under the package's stem
    QTest::addColumn<bool>("updateIsLink");  // the program's update/ leads outside
    QTest::addColumn<bool>("packageKept");

    // Rows with the package in outside/ expect it kept after the install; the row inside update/
    // expects it deleted.
    QTest::newRow("a folder named like the package, outside")
        << "outside/reader-2.0.zip" << "folder" << false << true;
    QTest::newRow("a link named like the package, to a folder of documents")
        << "outside/reader-2.0.zip" << "link" << false << true;
    QTest::newRow("a folder named like the package, in update/")
        << "program dir/update/2.0.5.zip" << "folder" << false << false;
    QTest::newRow("update/ a link to a folder outside")
        << "outside/reader-2.0.zip" << "" << true << true;
}

// Installing a package found elsewhere, with someone's folder (or a link to
// one) under the name the package would once have been unpacked into:
// every byte outside the program's folder stays as it was.
void TestJInstall::unpacksOnlyIntoADirectoryOfItsOwn()
{
    QFETCH(QString, packageAt);
    QFETCH(QString, beside);
    QFETCH(bool, updateIsLink);
    QFETCH(bool, packageKept);

    const QString packagePath = path(packageAt);
    // The package path without its last extension: ".../outside/reader-2.0.zip" gives
    // ".../outside/reader-2.0", and ".../update/2.0.5.zip" gives ".../update/2.0.5".
    const QString stem = packagePath.left(packagePath.lastIndexOf(QLatin1Char('.')));
    write(path(QStringLiteral("outside/docs/letter.txt")), "dear reader");
    write(path(QStringLiteral("outside/docs/deep/notes.txt")), "notes");
    // The folder holds the same names as the package, so unpacking into it would overwrite
    // someone's files.
    if (beside == QLatin1String("folder")) {
        write(stem + QStringLiteral("/install_list"), "someone's list\n");
        write(stem + QStringLiteral("/version.txt"), "someone's version");
        write(stem + QStringLiteral("/sub/photo.jpg"), "someone's photo");
    } else if (beside == QLatin1String("link")) {
        QVERIFY(QFile::link(path(QStringLiteral("outside/docs")), stem));
    }
    if (updateIsLink) {
        // update/ is replaced by a link to outside/, which the tool must refuse to unpack through.
        QVERIFY(QDir(appPath(QStringLiteral("update"))).removeRecursively());
        QVERIFY(QFile::link(path(QStringLiteral("outside")), appPath(QStringLiteral("update"))));
    }
    // The package's own sub/photo.jpg collides with the photo in someone's folder.
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("install_list", "version.txt\n")
                .file("sub/photo.jpg", "package's photo")
                .save(packagePath));
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    const auto outsideBefore = snapshot(path(QStringLiteral("outside")), WithTimes);
    // Compared without times and without the package, which a successful install may delete.
    const auto updateBefore = snapshot(appPath(QStringLiteral("update")), WithoutTimes, {QStringLiteral("2.0.5.zip")});

    const int exitCode = runTool({QStringLiteral("install"), packagePath, program()});

    // Refused: the reason names update, the program keeps running and version.txt still says 1.
    if (updateIsLink) {
        QVERIFY(exitCode > 0);
        QVERIFY(m_toolErrors.contains("update"));
        QVERIFY(InstallTestProgram::runs(pid));
        QCOMPARE(read(appPath(QStringLiteral("version.txt"))), QByteArray("1"));
    } else {
        QCOMPARE(exitCode, 0);
        QCOMPARE(read(appPath(QStringLiteral("version.txt"))), QByteArray("2"));
        QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    }
    QCOMPARE(snapshot(path(QStringLiteral("outside")), WithTimes), outsideBefore);
    QCOMPARE(QFileInfo::exists(packagePath), packageKept);
    // When update/ is the link, its content is outside/ and already compared with times above.
    if (!updateIsLink)
        QCOMPARE(snapshot(appPath(QStringLiteral("update")), WithoutTimes, {QStringLiteral("2.0.5.zip")}),
                 updateBefore);
    QVERIFY(!QFileInfo::exists(appPath(QStringLiteral(".install-backup"))));
}

// Killed after moving the program aside and before putting the new one in
// its place: the next run puts the old program back and starts it.
void TestJInstall::recoveryStartsTheProgramItPutBack()
{
    write(appPath(QStringLiteral("version.txt")), "1");
    QVERIFY(QDir().mkpath(appPath(QStringLiteral(".install-backup"))));
    // Taken before the rename, because canonicalFilePath returns an empty string for a file that
    // no longer exists.
    const QString canonicalProgram = QFileInfo(program()).canonicalFilePath();
    // The program is moved into the backup folder, as if a run had moved it aside and been killed
    // there.
    const QString aside = appPath(QStringLiteral(".install-backup/0"));
    QVERIFY(QFile::rename(program(), aside));
    // A journal of two JSON array lines: a begin line naming the program and the package with
    // three empty strings, then a keep line mapping the program to its place in the backup folder.
    write(appPath(QStringLiteral(".install-backup/journal")),
          QJsonDocument(QJsonArray::fromStringList({QStringLiteral("begin"), canonicalProgram, package(), QString(),
                                                    QString(), QString()}))
                  .toJson(QJsonDocument::Compact)
              + '\n'
              + QJsonDocument(QJsonArray::fromStringList({QStringLiteral("keep"), canonicalProgram, aside}))
                    .toJson(QJsonDocument::Compact)
              + '\n');

    QCOMPARE(runTool({}), 0);

    // The program is back in its place and can be executed.
    QVERIFY(QFileInfo(program()).isExecutable());
    QVERIFY(!QFileInfo::exists(appPath(QStringLiteral(".install-backup"))));
    // One start line with version 1: the old program was put back and started once.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 1, 10000);
    const QString started = InstallTestProgram::log(appPath(QString())).at(0);
    QCOMPARE(started, InstallTestProgram::line("start", InstallTestProgram::pidOf(started), "1"));
    QVERIFY(InstallTestProgram::runs(InstallTestProgram::pidOf(started)));
}

void TestJInstall::lockOfARunKilledEarlyGoesWithTheNextRun()
{
    // The lock a run holds from the start, left by one killed before it
    // wrote anything else: taken by a process that ends without letting go.
    const QString lockPath = appPath(QStringLiteral(".install-lock"));
    // A child process takes the lock, so the file is left by a process that no longer exists.
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // tryLock(0) does not wait; _exit ends the child without QLockFile's destructor, so the
        // lock file stays behind.
        QLockFile held(lockPath);
        ::_exit(held.tryLock(0) ? 0 : 1);
    }
    int status = -1;
    QCOMPARE(::waitpid(child, &status, 0), child);
    // Exit status 0 means the child really held the lock.
    QVERIFY(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    QVERIFY(QFileInfo::exists(lockPath));

    QCOMPARE(runTool({}), 0);

    // The run with no arguments removed the stale lock on its way out.
    QVERIFY(!QFileInfo::exists(lockPath));
}

void TestJInstall::refusalSaysWhy_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("reason");

    // install_list appears twice in the archive, with different contents.
    QTest::newRow("two entries of one name")
        << InstallTestZip()
               .file("install_list", "version.txt\n")
               .file("version.txt", "2")
               .file("install_list", "reader\n")
               .bytes()
        << QStringLiteral("安装包中有重名的文件");
    // The bytes \xff\xfe in the name are not valid UTF-8.
    QTest::newRow("a name that is not UTF-8")
        << InstallTestZip().file("install_list", "version.txt\n").file("version.txt", "2").file("\xff\xfe.txt", "x").bytes()
        << QStringLiteral("安装包中有文件名不是有效的 UTF-8 文本");
}

void TestJInstall::refusalSaysWhy()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, reason);
    write(package(), bytes);
    const auto before = snapshot(m_root->path(), WithTimes);

    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    // The expected reason must appear in standard error; on failure the whole output is printed.
    QVERIFY2(QString::fromUtf8(m_toolErrors).contains(reason), m_toolErrors.constData());
    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

void TestJInstall::packagesOfEveryValidFormInstall_data()
{
    QTest::addColumn<QString>("form");
    QTest::newRow("a comment of 20 KB") << "comment 20000";
    QTest::newRow("a comment as long as the format allows") << "comment 65535";
    QTest::newRow("ZIP64, as zip -fz writes it") << "zip64";
}

void TestJInstall::packagesOfEveryValidFormInstall()
{
    QFETCH(QString, form);
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    if (form == QLatin1String("zip64")) {
        const QString source = path(QStringLiteral("source"));
        write(source + QStringLiteral("/install_list"), "version.txt\nbin/data.txt\n");
        write(source + QStringLiteral("/version.txt"), "2");
        write(source + QStringLiteral("/bin/data.txt"), QByteArray(5000, 'd'));
        QProcess zip;
        zip.setWorkingDirectory(source);
        // Made with the system zip, which must be installed, from files written in source/.
        zip.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("-fz"), package(),
                                          QStringLiteral("install_list"), QStringLiteral("version.txt"),
                                          QStringLiteral("bin")});
        QVERIFY(zip.waitForFinished(30000));
        QCOMPARE(zip.exitCode(), 0);
        // the end record defers to the ZIP64 one
        QVERIFY(read(package()).contains(QByteArray::fromHex("504b0606")));
    } else {
        // "comment 65535" gives 65535, the largest value the end record's 16-bit comment length
        // can hold.
        const int length = form.section(QLatin1Char(' '), 1).toInt();
        QVERIFY(InstallTestZip()
                    .file("install_list", "version.txt\nbin/data.txt\n")
                    .file("version.txt", "2")
                    .file("bin/data.txt", QByteArray(5000, 'd'))
                    .comment(QByteArray(length, 'c'))
                    .save(package()));
    }

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    QCOMPARE(read(appPath(QStringLiteral("version.txt"))), QByteArray("2"));
    QCOMPARE(read(appPath(QStringLiteral("bin/data.txt"))), QByteArray(5000, 'd'));
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
}

// A program folder on a small file system of its own that the package's
// files would not fit in twice (unpacked and copied).
void TestJInstall::fullDiskIsToldBeforeAnythingStops()
{
    // Mounting tmpfs needs root, so the test fails at once under another user.
    QVERIFY2(::getuid() == 0, "mounting a small file system needs root");
    const QString small = path(QStringLiteral("small"));
    QVERIFY(QDir().mkpath(small));
    // Room for the copied tool and the program plus 2 MiB (2,097,152 bytes) to spare.
    const qint64 room = QFileInfo(QStringLiteral(UPGRADE_TOOL_PATH)).size()
                        + QFileInfo(QStringLiteral(STANDIN_PATH)).size() + (2 << 20);
    QProcess mount;
    mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                          QStringLiteral("size=%1").arg(room), QStringLiteral("tmpfs"), small});
    QVERIFY(mount.waitForFinished(30000));
    QCOMPARE(mount.exitCode(), 0);
    // Runs at every way out of the function, failed checks included, so no process or mount
    // outlives the test; umount -l detaches the mount even while it is busy.
    const auto unmount = qScopeGuard([small] {
        InstallTestProgram::killBelow(small);
        QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), small});
    });
    QVERIFY(QFile::copy(QStringLiteral(UPGRADE_TOOL_PATH), small + QStringLiteral("/upgrade")));
    const QString reader = small + QStringLiteral("/reader");
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), reader, "1");
    QVERIFY(pid > 0);
    // 3,145,728 bytes, more than the 2 MiB left over on the small file system.
    QByteArray bulk(3 << 20, Qt::Uninitialized);
    for (int i = 0; i < bulk.size(); ++i)
        bulk[i] = char((i * 7919) ^ (i >> 8));
    // The package lies outside the small file system, so its own bytes take none of the room.
    const QString package = path(QStringLiteral("outside/2.0.5.zip"));
    QVERIFY(InstallTestZip()
                .file("install_list", "version.txt\nbulk.bin\n")
                .file("version.txt", "2")
                .file("bulk.bin", bulk)
                .save(package));
    const auto before = snapshot(small, WithTimes, {QStringLiteral("standin.log")});

    QProcess tool;
    tool.start(small + QStringLiteral("/upgrade"), {QStringLiteral("install"), package, reader});
    QVERIFY(tool.waitForFinished(30000));

    QVERIFY(tool.exitCode() > 0);
    const QString errors = QString::fromUtf8(tool.readAllStandardError());
    // The expected message must open standard error, which is printed on failure.
    QVERIFY2(errors.startsWith(QStringLiteral("磁盘空间不足")), qPrintable(errors));
    QVERIFY(InstallTestProgram::runs(pid));
    // Nothing on the small file system changed, the program's log aside.
    QCOMPARE(snapshot(small, WithTimes, {QStringLiteral("standin.log")}), before);
}

QTEST_GUILESS_MAIN(TestJInstall)
#include "tst_jinstall.moc"
