#include "installtestprogram.h"
#include "installtestzip.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

#include <climits>
#include <csignal>
#include <memory>
#include <sys/stat.h>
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
    void failedCopyRestoresFilesAndRestartsProgram();
    void stopsOnlyTheProgramWaitsForItAndStartsNewVersion();
    void programIgnoringTheRequestToEndIsForced();
    void commandsThatDoNothing_data();
    void commandsThatDoNothing();
    void updateEndsWhenItsDialogFinishes();

private:
    QString path(const QString &relative) const { return m_root->filePath(relative); }
    QString appPath(const QString &relative) const { return path(QStringLiteral("program dir/") + relative); }
    QString package() const { return appPath(QStringLiteral("update/2.0.5.zip")); }
    QString program() const { return appPath(QStringLiteral("reader")); }

    static void write(const QString &file, const QByteArray &data);
    static QByteArray read(const QString &file);
    enum Times { WithoutTimes, WithTimes };
    static QMap<QString, QByteArray> snapshot(const QString &dir, Times times,
                                              const QStringList &ignored = {});
    int runTool(const QStringList &args, int timeoutMs = 60000);

    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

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
    write(path(QStringLiteral("outside/victim.txt")), "victim");
}

void TestJInstall::cleanup()
{
    InstallTestProgram::killBelow(m_root->path());
    m_root.reset();
}

void TestJInstall::write(const QString &file, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(file).path());
    QFile out(file);
    QVERIFY(out.open(QIODevice::WriteOnly));
    QCOMPARE(out.write(data), qint64(data.size()));
}

QByteArray TestJInstall::read(const QString &file)
{
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("<missing>");
}

// Every entry below `dir`: directories end in "/", links show their target,
// files their content (or their size when large). With times, a directory
// also shows when it last changed, so that even a directory made and
// removed again leaves a trace.
QMap<QString, QByteArray> TestJInstall::snapshot(const QString &dir, Times times, const QStringList &ignored)
{
    QMap<QString, QByteArray> entries;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(dir).relativeFilePath(file);
        if (ignored.contains(name))
            continue;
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
    tool.start();
    if (!tool.waitForFinished(timeoutMs)) {
        tool.kill();
        tool.waitForFinished();
        return -1;
    }
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -2;
}

void TestJInstall::installsByManifest()
{
    write(appPath(QStringLiteral("replace.dat")), "old contents");
    write(appPath(QStringLiteral("old.dat")), "obsolete");
    write(appPath(QStringLiteral("keep.dat")), "kept");
    write(appPath(QStringLiteral("drop.dat")), "dropped");
    const QByteArray manifest = QByteArray("# package 2.0.5\n"
                                           "bin/a.dat\n"
                                           "   lib/b.txt @ doc/b.txt  \n"
                                           "-old.dat\n"
                                           "-keep.dat@drop.dat\n"
                                           "replace.dat\n"
                                           "n.dat")
                                + '\0' + QByteArray("trailing junk\n\nc.txt\n");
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
    QCOMPARE(snapshot(appPath(QString()), WithoutTimes), expected);
}

void TestJInstall::unsafePackageWritesNothing_data()
{
    QTest::addColumn<QByteArray>("manifest");  // null: no manifest in the package
    QTest::addColumn<QByteArray>("extraName"); // "@ROOT@" stands for the test's root
    QTest::addColumn<QString>("extraKind");    // "file", "link", "garbage" or ""
    QTest::addColumn<bool>("linkedDir");       // program dir holds "linkdir" -> outside

    const QByteArray plain("ok.txt\n");
    QTest::newRow("entry climbing out") << plain << QByteArray("../escape.txt") << "file" << false;
    QTest::newRow("entry climbing out of a subdirectory")
        << plain << QByteArray("sub/../../../escape.txt") << "file" << false;
    QTest::newRow("absolute entry") << plain << QByteArray("@ROOT@/outside/abs.txt") << "file" << false;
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
    QTest::newRow("copy target through a linked directory")
        << QByteArray("ok.txt@linkdir/escape.txt\n") << QByteArray() << "" << true;
    QTest::newRow("removal through a linked directory")
        << QByteArray("ok.txt\n-linkdir/victim.txt\n") << QByteArray() << "" << true;
    QTest::newRow("no manifest") << QByteArray() << QByteArray() << "" << false;
    QTest::newRow("not an archive") << plain << QByteArray() << "garbage" << false;
}

void TestJInstall::unsafePackageWritesNothing()
{
    QFETCH(QByteArray, manifest);
    QFETCH(QByteArray, extraName);
    QFETCH(QString, extraKind);
    QFETCH(bool, linkedDir);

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
    if (extraKind == QLatin1String("garbage"))
        write(package(), "this is no archive at all");
    if (linkedDir)
        QVERIFY(QFile::link(path(QStringLiteral("outside")), appPath(QStringLiteral("linkdir"))));
    const auto before = snapshot(m_root->path(), WithTimes);

    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

void TestJInstall::failedCopyRestoresFilesAndRestartsProgram()
{
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    write(appPath(QStringLiteral("a.txt")), "old a");
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("a.txt", "new a")
                .file("fresh/deep/new.txt", "new")
                .file("install_list", "version.txt\na.txt\nfresh/deep/new.txt\nmissing.txt\nlast.txt\n-a.txt\n")
                .file("last.txt", "last")
                .save(package()));
    const QStringList log = {QStringLiteral("standin.log")};
    const auto before = snapshot(appPath(QString()), WithoutTimes, log);

    QVERIFY(runTool({QStringLiteral("install"), package(), program()}) > 0);

    QCOMPARE(snapshot(appPath(QString()), WithoutTimes, log), before);
    QVERIFY(!InstallTestProgram::runs(pid));
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 3, 10000);
    const QStringList entries = InstallTestProgram::log(appPath(QString()));
    QCOMPARE(entries.at(1), InstallTestProgram::line("exit", pid, "1"));
    QVERIFY(entries.at(2).startsWith(QLatin1String("start ")));
    QVERIFY(entries.at(2).endsWith(QLatin1String(" 1")));
}

void TestJInstall::stopsOnlyTheProgramWaitsForItAndStartsNewVersion()
{
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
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
    QVERIFY(newPid != pid);
    QVERIFY(InstallTestProgram::runs(newPid));
    QVERIFY(InstallTestProgram::runs(otherPid));
    QCOMPARE(InstallTestProgram::log(path(QStringLiteral("other/"))).size(), 1);
    QVERIFY(!QFileInfo::exists(package()));
}

void TestJInstall::programIgnoringTheRequestToEndIsForced()
{
    write(appPath(QStringLiteral("ignore-term")), QByteArray());
    const qint64 pid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program(), "1");
    QVERIFY(pid > 0);
    QVERIFY(InstallTestZip()
                .file("version.txt", "2")
                .file("install_list", "version.txt\n-ignore-term\n")
                .save(package()));

    QCOMPARE(runTool({QStringLiteral("install"), package(), program()}), 0);

    QVERIFY(!InstallTestProgram::runs(pid));
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(appPath(QString())).size(), 2, 10000);
    const QString restarted = InstallTestProgram::log(appPath(QString())).at(1);
    QCOMPARE(restarted, InstallTestProgram::line("start", InstallTestProgram::pidOf(restarted), "2"));
}

void TestJInstall::commandsThatDoNothing_data()
{
    QTest::addColumn<QStringList>("args"); // "@PKG@" and "@PROG@" stand for the paths

    QTest::newRow("no arguments") << QStringList();
    QTest::newRow("install without program path") << QStringList{"install", "@PKG@"};
    QTest::newRow("command word in capitals") << QStringList{"INSTALL", "@PKG@", "@PROG@"};
    QTest::newRow("unknown command") << QStringList{"remove", "@PKG@", "@PROG@"};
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
    const auto before = snapshot(m_root->path(), WithTimes);

    QCOMPARE(runTool(args), 0);

    QCOMPARE(snapshot(m_root->path(), WithTimes), before);
}

void TestJInstall::updateEndsWhenItsDialogFinishes()
{
    // A port nobody listens on: the hidden dialog's check fails and it
    // rejects itself, which must end the tool, with a failure.
    QTcpServer probe;
    QVERIFY(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    const QString url = QStringLiteral("https://127.0.0.1:%1/app/update").arg(port);

    QCOMPARE(runTool({QStringLiteral("update"), url, QStringLiteral("app"), QStringLiteral("6"),
                      QStringLiteral("device")}),
             1);
}

QTEST_GUILESS_MAIN(TestJInstall)
#include "tst_jinstall.moc"
