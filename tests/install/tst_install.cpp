/*
 * Installs the build with cmake into temporary prefixes, checks the layout, icons, desktop entry
 * and metadata with outside tools, then starts the installed or portable reader under the test's X
 * server to see where it reads and writes its settings. entriesBelow takes a snapshot of a prefix
 * before and after a run, so any stray file shows. seedSettings plants an INI file dated long ago
 * whose window rect must reappear on the window, which xdotool finds and xwininfo measures.
 * writtenByProgram tells the program's own write by a newer modification time. The settings rows
 * need root, to bind-mount read-only and to drop to uid 65534 with setpriv.
 */
#include "buildsettings.h"
#include "commandresult.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMap>
#include <QRect>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString Package = QStringLiteral(READER_PACKAGE);
const QString DesktopFile = QStringLiteral("share/applications/" READER_DESKTOP_ID ".desktop");
const QString MetadataFile = QStringLiteral("share/metainfo/" READER_DESKTOP_ID ".metainfo.xml");
// Must match the --reuid and --regid values that startReader passes to setpriv.
constexpr uid_t Nobody = 65534;
// Seeded as window/rect and later compared with the window's absolute geometry as xwininfo reports
// it.
const QRect StoredPlace(40, 50, 300, 200);
// Seeded files are stamped with this time, so any later modification time means the reader wrote
// the file; a seeded file that stays untouched keeps it.
const QDateTime LongAgo(QDate(2001, 1, 1), QTime(0, 0), Qt::UTC);

CommandResult installInto(const QString &prefix)
{
    // Uses CommandResult's default 120 s limit; a hung install comes back with exit code -1.
    return CommandResult::of(QStringLiteral(CMAKE_PROGRAM),
                             {QStringLiteral("--install"), QStringLiteral(READER_BUILD_DIR), QStringLiteral("--prefix"),
                              prefix});
}

// Every file and folder below dir, relative to it, sorted.
QStringList entriesBelow(const QString &dir)
{
    QStringList entries;
    // Hidden and System make dotfiles and special entries count too, so that nothing the reader
    // leaves in a prefix escapes the before/after comparison.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        entries << QDir(dir).relativeFilePath(it.next());
    // Sorted so that two snapshots compare equal whatever order the iterator walks in.
    entries.sort();
    return entries;
}

std::unique_ptr<QSettings> iniFile(const QString &path)
{
    auto ini = std::make_unique<QSettings>(path, QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 5 QSettings reads and writes INI files in Latin-1 unless told otherwise; Qt 6 uses UTF-8
    // already.
    ini->setIniCodec("UTF8");
#endif
    return ini;
}

// Settings with a stored window place the program must read to keep, made
// long ago so that its own write shows.
bool seedSettings(const QString &path, uid_t owner)
{
    // Creates the file's parent folders, such as home/.config/<package>; these stay owned by root
    // here.
    if (!QDir().mkpath(QFileInfo(path).path()))
        return false;
    {
        // Kept in its own scope: destroying the QSettings writes the file, which must happen
        // before it is reopened below to set its time and owner.
        const auto ini = iniFile(path);
        ini->setValue(QStringLiteral("window/rememberWin"), true);
        ini->setValue(QStringLiteral("window/rect"), StoredPlace);
    }
    QFile file(path);
    // setFileTime needs an open file; chown hands the file to the user who runs the reader, root
    // (0) or 65534, for both owner and group.
    return file.open(QIODevice::ReadWrite) && file.setFileTime(LongAgo, QFileDevice::FileModificationTime)
           && ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

bool writtenByProgram(const QString &path)
{
    const QFileInfo info(path);
    // A missing file, a file still dated LongAgo or one without window/rect all count as not
    // written.
    return info.exists() && info.lastModified() > LongAgo
           && iniFile(path)->contains(QStringLiteral("window/rect"));
}

// The reader's visible window of that title under this test's X server.
QString windowNamed(const QString &title)
{
    const CommandResult search =
        CommandResult::of(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", title}, 10000);
    // Takes the first window id xdotool prints, or an empty string when none matched yet, which
    // callers poll on.
    return search.output.split(QLatin1Char('\n'), Qt::SkipEmptyParts).value(0).trimmed();
}

QRect geometryOf(const QString &window)
{
    const QString info = CommandResult::of(QStringLiteral("xwininfo"), {"-id", window}, 10000).output;
    // Pulls the number after a label, as in "Width:    300" giving 300; a label that is absent
    // gives 0, because the empty capture converts to 0.
    auto number = [&info](const char *label) {
        return QRegularExpression(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(label))).match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"), number("Height"));
}

// The build folder's programs, as a portable copy unpacked elsewhere.
bool copyPortable(const QString &dir)
{
    // Creating translations creates dir as well, giving the flat portable layout with the program
    // at its top.
    if (!QDir().mkpath(dir + QStringLiteral("/translations")))
        return false;
    for (const QString &file : {QStringLiteral("reader"), QStringLiteral("libupgrade.so"), QStringLiteral("upgrade"),
                                QStringLiteral("translations/lang_zh_CN.qm")}) {
        // QFile::copy refuses to overwrite, so dir is expected to be fresh; any file missing from
        // the build folder fails the whole copy.
        if (!QFile::copy(QStringLiteral(READER_BIN_DIR "/") + file, dir + QLatin1Char('/') + file))
            return false;
    }
    return true;
}

bool giveTo(const QString &path, uid_t owner)
{
    // Uses owner as the group id too, so 65534 becomes both user and group.
    return ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}

} // namespace

// `cmake --install` lays out a copy that desktops can list and start, and
// that keeps its settings where its user can write them.
class TestInstall : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_installed;

    // Paths inside the single install made by initTestCase and shared by the layout, icon, desktop
    // and metadata tests.
    QString installed(const QString &relative) const { return m_installed.filePath(relative); }

    // Starts the installed reader under this test's X server with a home
    // of its own (XDG_CONFIG_HOME unset), as nobody if asked.
    static void startReader(QProcess &reader, const QString &programDir, const QString &workingDir,
                            const QString &home, const QString &runtime, bool asNobody)
    {
        // Starts from an empty environment, so nothing from the test's session reaches the reader
        // apart from DISPLAY and what is set below.
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        environment.insert(QStringLiteral("DISPLAY"), qEnvironmentVariable("DISPLAY"));
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        // As in a desktop session: the window title goes to X in the locale's encoding.
        environment.insert(QStringLiteral("LANG"), QStringLiteral("C.UTF-8"));
        reader.setProcessEnvironment(environment);
        reader.setWorkingDirectory(workingDir);
        // The reader's output goes straight to the test's own output, which helps when a row
        // fails.
        reader.setProcessChannelMode(QProcess::ForwardedChannels);
        const QString program = programDir + QStringLiteral("/reader");
        // setpriv sets real and effective user and group to 65534 and drops supplementary groups
        // before running the reader.
        if (asNobody)
            reader.start(QStringLiteral("setpriv"), {"--reuid=65534", "--regid=65534", "--clear-groups", program});
        else
            reader.start(program, QStringList());
    }

    static void stopNow(QProcess &reader)
    {
        // Only a reader still running is killed, and it is given up to 5 s to be reaped.
        if (reader.state() != QProcess::NotRunning) {
            reader.kill();
            reader.waitForFinished(5000);
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_installed.isValid());
        const CommandResult install = installInto(m_installed.path());
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
    }

    void programAloneInBinAndTheRestInPrivateFolders()
    {
        QCOMPARE(QDir(installed(QStringLiteral("bin"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("reader")});
        const QString privateDir = QStringLiteral("lib/") + Package;
        for (const QString &file : {privateDir + QStringLiteral("/libupgrade.so"), privateDir + QStringLiteral("/upgrade"),
                                    QStringLiteral("share/") + Package + QStringLiteral("/translations/lang_zh_CN.qm"),
                                    DesktopFile, MetadataFile, QStringLiteral("share/man/man1/reader.1.gz"),
                                    QStringLiteral("share/doc/") + Package + QStringLiteral("/copyright")})
            QVERIFY2(QFileInfo(installed(file)).isFile(), qPrintable(file));

        // The update library is found relative to the program, never in the
        // build folder it was linked in.
        const CommandResult dynamic = CommandResult::of(QStringLiteral("readelf"), {"-d", installed("bin/reader")});
        QCOMPARE(dynamic.exitCode, 0);
        // Dynamic-section entries begin with 0x; filtering on PATH matches RPATH as well as
        // RUNPATH, and exactly one such entry is allowed.
        const QStringList paths = dynamic.linesStartingWith(QStringLiteral("0x")).filter(QStringLiteral("PATH"));
        QCOMPARE(paths.size(), 1);
        // $ORIGIN stands for the folder of bin/reader, so the library resolves to
        // <prefix>/lib/<package> wherever the prefix is moved.
        QVERIFY2(paths.first().endsWith(QStringLiteral("[$ORIGIN/../lib/") + Package + QLatin1Char(']')),
                 qPrintable(paths.first()));
        const CommandResult linked = CommandResult::of(QStringLiteral("ldd"), {installed("bin/reader")});
        const QRegularExpression found(QStringLiteral("libupgrade\\.so => (\\S+)"));
        // Canonical paths ignore symlinks; if ldd does not name libupgrade.so the capture is empty
        // and the comparison fails.
        QCOMPARE(QFileInfo(found.match(linked.output).captured(1)).canonicalFilePath(),
                 QFileInfo(installed(privateDir + QStringLiteral("/libupgrade.so"))).canonicalFilePath());
    }

    void iconAtEveryThemeSize()
    {
        // Each size must be a real PNG of exactly that size, not merely a file under the right
        // name.
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
            const QString icon = installed(QStringLiteral("share/icons/hicolor/%1x%1/apps/%2.png").arg(size).arg(Package));
            QImageReader reader(icon);
            QCOMPARE(reader.format(), QByteArray("png"));
            QCOMPARE(reader.size(), QSize(size, size));
        }
        QVERIFY(QFileInfo(installed(QStringLiteral("share/icons/hicolor/scalable/apps/%1.svg").arg(Package))).isFile());
    }

    void desktopEntryPassesTheValidator()
    {
        const CommandResult check = CommandResult::of(QStringLiteral("desktop-file-validate"), {installed(DesktopFile)});
        // Any output at all, warnings included, fails the check, not just a non-zero exit code.
        QVERIFY2(check.exitCode == 0 && check.output.trimmed().isEmpty(), qPrintable(check.output));

        QFile file(installed(DesktopFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // Each line must appear exactly as written, so a trailing space or a changed field list
        // fails.
        for (const QString &line : {QStringLiteral("Exec=reader %f"), QStringLiteral("MimeType=text/plain;"),
                                    QStringLiteral("Name=Moyin Reader"), QStringLiteral("Name[zh_CN]=墨隐阅读器"),
                                    QStringLiteral("Icon=") + Package})
            QVERIFY2(lines.contains(line), qPrintable(line));
    }

    void metadataPassesTheValidator()
    {
        const CommandResult check = CommandResult::of(QStringLiteral("appstreamcli"),
                                                      {"validate", "--pedantic", "--no-net", installed(MetadataFile)});
        // Unlike the desktop check, only lines starting with E: fail; warnings and infos from the
        // pedantic run are tolerated.
        QVERIFY2(check.exitCode == 0 && check.linesStartingWith(QStringLiteral("E:")).isEmpty(), qPrintable(check.output));

        QFile file(installed(MetadataFile));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString metadata = QString::fromUtf8(file.readAll());
        // The launchable must name the desktop file installed alongside it, by file name only.
        QVERIFY(metadata.contains(QStringLiteral("<launchable type=\"desktop-id\">") + QFileInfo(DesktopFile).fileName()
                                  + QStringLiteral("</launchable>")));
        QVERIFY(metadata.contains(QStringLiteral("<binary>reader</binary>")));
    }

    void settingsLandWhereTheUserCanWrite_data()
    {
        QTest::addColumn<QString>("layout");
        QTest::addColumn<bool>("asNobody");
        QTest::addColumn<bool>("readOnlyMount");
        QTest::addColumn<bool>("userOwnsProgramDir");
        // Where settings with a stored window place lie before the start
        // (empty: nowhere), and where the program's own write must land
        // (empty: nowhere).
        QTest::addColumn<QString>("readFrom");
        QTest::addColumn<QString>("writtenTo");
        // As root every folder passes access(2) unless its file system is read-only.
        QTest::newRow("installed, read-only prefix") << "installed" << false << true << false << "" << "config";
        QTest::newRow("installed, read-only prefix, settings already in ~/.config")
            << "installed" << false << true << false << "config" << "config";
        QTest::newRow("installed, prefix the user cannot write") << "installed" << true << false << false << "" << "config";
        QTest::newRow("installed, prefix the user owns") << "installed" << true << false << true << "" << "config";
        // The file beside the program decides, as it always has; a folder
        // the user cannot write keeps it read-only.
        QTest::newRow("installed, settings beside, prefix the user owns")
            << "installed" << true << false << true << "beside" << "beside";
        // Here writtenTo is empty: the seeded file beside the program must be read but left at
        // LongAgo, since nobody cannot write it.
        QTest::newRow("installed, settings beside, prefix the user cannot write")
            << "installed" << true << false << false << "beside" << "";
        QTest::newRow("portable, folder the user owns") << "portable" << true << false << true << "" << "beside";
        QTest::newRow("portable, settings beside") << "portable" << true << false << true << "beside" << "beside";
        // A portable copy whose folder the user cannot write falls back to ~/.config, unlike the
        // installed row above, where a seeded file beside it stays read-only.
        QTest::newRow("portable, folder the user cannot write") << "portable" << true << false << false << "" << "config";
    }

    void settingsLandWhereTheUserCanWrite()
    {
        QFETCH(QString, layout);
        QFETCH(bool, asNobody);
        QFETCH(bool, readOnlyMount);
        QFETCH(bool, userOwnsProgramDir);
        QFETCH(QString, readFrom);
        QFETCH(QString, writtenTo);
        // Every row needs root, including the rows that run the reader as root.
        QVERIFY2(getuid() == 0, "mounting and running as another user need root");
        const uid_t user = asNobody ? Nobody : 0;

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // QTemporaryDir makes an owner-only folder; 0755 lets uid 65534 pass through it to home,
        // runtime and the prefix.
        QVERIFY(::chmod(QFile::encodeName(root.path()).constData(), 0755) == 0);
        const QString prefix = root.filePath(QStringLiteral("prefix"));
        const bool installedLayout = layout == QLatin1String("installed");
        if (installedLayout) {
            const CommandResult install = installInto(prefix);
            QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        } else {
            QVERIFY(copyPortable(prefix));
        }
        // The installed layout keeps the program in prefix/bin; the portable copy keeps it at the
        // prefix itself, so the suffix is empty.
        const QString programDirInPrefix = installedLayout ? QStringLiteral("/bin") : QString();
        const QString home = root.filePath(QStringLiteral("home"));
        const QString runtime = root.filePath(QStringLiteral("runtime"));
        QVERIFY(QDir().mkpath(home) && QDir().mkpath(runtime));
        // The XDG base directory rules want the runtime folder owned by its user and readable by
        // nobody else.
        QVERIFY(::chmod(QFile::encodeName(runtime).constData(), 0700) == 0);
        QVERIFY(giveTo(home, user) && giveTo(runtime, user));
        // Only the program's own folder changes owner; the prefix and the rest of the install stay
        // root's.
        if (userOwnsProgramDir)
            QVERIFY(giveTo(prefix + programDirInPrefix, user));

        const QString configDir = home + QStringLiteral("/.config/") + Package;
        // The two places settings may live, keyed by the names used in the readFrom and writtenTo
        // columns.
        const QMap<QString, QString> files = {
            {QStringLiteral("beside"), prefix + programDirInPrefix + QStringLiteral("/myconfig.ini")},
            {QStringLiteral("config"), configDir + QStringLiteral("/myconfig.ini")}};
        if (!readFrom.isEmpty()) {
            QVERIFY(seedSettings(files.value(readFrom), user));
            // seedSettings created .config and the package folder as root; handing them to the
            // user lets the reader write there.
            if (readFrom == QLatin1String("config"))
                QVERIFY(giveTo(home + QStringLiteral("/.config"), user) && giveTo(configDir, user));
        }
        // Taken after seeding, so a seeded file beside the program is already part of the
        // snapshot.
        const QStringList prefixBefore = entriesBelow(prefix);

        QString programDir = prefix + programDirInPrefix;
        QString mountPoint;
        // Declared before the reader's guard, so it runs after it: the reader is killed first,
        // then the mount is lazily detached, even when a check returns early.
        const auto unmount = qScopeGuard([&mountPoint] {
            if (!mountPoint.isEmpty())
                CommandResult::of(QStringLiteral("umount"), {"-l", mountPoint});
        });
        if (readOnlyMount) {
            const QString target = root.filePath(QStringLiteral("mounted"));
            QVERIFY(QDir().mkpath(target));
            // The program starts from the read-only copy at target, while the prefix itself stays
            // writable to root, so the test can still seed and compare it.
            const CommandResult mount = CommandResult::of(QStringLiteral("mount"), {"--bind", "-o", "ro", prefix, target});
            QVERIFY2(mount.exitCode == 0, qPrintable(mount.output));
            mountPoint = target;
            programDir = target + programDirInPrefix;
            // Confirms that even root sees the program folder as unwritable through the mount.
            QVERIFY(!QFileInfo(programDir).isWritable());
        }

        QProcess reader;
        startReader(reader, programDir, root.path(), home, runtime, asNobody);
        // Kills the reader on any early return from a failing check, so no process outlives the
        // row.
        const auto stop = qScopeGuard([&reader] { stopNow(reader); });
        QVERIFY(reader.waitForStarted(10000));

        QString window;
        // The assignment inside the condition keeps the found id for geometryOf; the title
        // searched for is the untranslated one.
        QTRY_VERIFY_WITH_TIMEOUT(!(window = windowNamed(QStringLiteral("墨隐阅读器"))).isEmpty(), 20000);
        if (!readFrom.isEmpty())
            QTRY_COMPARE(geometryOf(window), StoredPlace);
        if (!writtenTo.isEmpty()) {
            QTRY_VERIFY_WITH_TIMEOUT(writtenByProgram(files.value(writtenTo)), 20000);
        } else {
            // The window has been placed, which writes its place at once.
            QTest::qWait(1000);
            // Only rows with an empty writtenTo reach this branch, and each has readFrom set to
            // beside, so this checks that the seeded file kept its old time.
            QVERIFY(!writtenByProgram(files.value(readFrom)));
        }
        // A reader still running shows it survived a settings place it could not write.
        QCOMPARE(reader.state(), QProcess::Running);
        // SIGTERM must end the reader cleanly, with exit code 0, not by a crash.
        reader.terminate();
        QVERIFY(reader.waitForFinished(10000));
        QCOMPARE(reader.exitCode(), 0);

        // A place named in neither column must not exist afterwards; the "portable, folder the
        // user cannot write" row, for example, must leave nothing beside the program.
        for (const QString &place : files.keys()) {
            if (place != readFrom && place != writtenTo)
                QVERIFY2(!QFileInfo::exists(files.value(place)), qPrintable(files.value(place)));
        }
        QStringList prefixAfter = entriesBelow(prefix);
        // A file the reader created beside the program is the one expected new entry; it is
        // dropped before comparing, so any other new file still fails. A seeded file was already
        // in prefixBefore.
        if (writtenTo == QLatin1String("beside") && readFrom.isEmpty())
            prefixAfter.removeOne(QDir(prefix).relativeFilePath(files.value(writtenTo)));
        QCOMPARE(prefixAfter, prefixBefore);
    }

    // The translation is found under share/<package>/, not beside the program.
    void installedCopyFindsItsTranslation()
    {
        // Compiles a one-message zh_CN translation over the installed .qm, so the window title
        // "Installed Translation" can only come from the copy under share.
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString prefix = root.filePath(QStringLiteral("prefix"));
        const CommandResult install = installInto(prefix);
        QVERIFY2(install.exitCode == 0, qPrintable(install.output));
        const QString ts = root.filePath(QStringLiteral("title.ts"));
        QFile file(ts);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"zh_CN\">\n"
                   "<context><name>MainWindow</name><message><source>墨隐阅读器</source>"
                   "<translation>Installed Translation</translation></message></context>\n</TS>\n");
        file.close();
        const QString qm = prefix + QStringLiteral("/share/") + Package + QStringLiteral("/translations/lang_zh_CN.qm");
        const CommandResult release = CommandResult::of(QStringLiteral(LRELEASE), {ts, "-qm", qm});
        QVERIFY2(release.exitCode == 0, qPrintable(release.output));
        const QString home = root.filePath(QStringLiteral("home"));
        QVERIFY(QDir().mkpath(home));

        QProcess reader;
        // Uses home as the runtime folder too, and runs as root without a mount, since only the
        // translation lookup is under test.
        startReader(reader, prefix + QStringLiteral("/bin"), root.path(), home, home, false);
        const auto stop = qScopeGuard([&reader] { stopNow(reader); });
        QVERIFY(reader.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(!windowNamed(QStringLiteral("Installed Translation")).isEmpty(), 20000);
    }
};

// The test process creates no GUI application of its own; the windows it checks belong to the
// child reader and are seen only through xdotool and xwininfo.
QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
