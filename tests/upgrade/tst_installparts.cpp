/*
 * Checks the installer's parts one at a time: manifest parsing, path checks, the making and
 * undoing of the unpack directory, and the hand reading of a zip package's central directory. Each
 * test slot is table driven: its _data function adds rows, and the slot fetches one row and
 * compares. The helpers turn results into plain values that QCOMPARE can show, such as a joined
 * string of entries or a map of a whole directory tree. The zip rows start from one well-formed
 * package and overwrite single 32-bit little-endian fields to make sizes, offsets and counts that
 * lie.
 */
#include "installmanifest.h"
#include "installpath.h"
#include "installtransaction.h"
#include "installtestzip.h"
#include "installzipdirectory.h"
#include "jinstall.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestInstallParts : public QObject
{
    Q_OBJECT

private slots:
    void manifestIsReadByItsRules_data();
    void manifestIsReadByItsRules();
    void plainRelativePaths_data();
    void plainRelativePaths();
    void symbolicLinksOnDiskCannotLeadOutside_data();
    void symbolicLinksOnDiskCannotLeadOutside();
    void unpackDirectoryIsMadeFreshInsideUpdate_data();
    void unpackDirectoryIsMadeFreshInsideUpdate();
    void zipDirectoryMustFitTheFile_data();
    void zipDirectoryMustFitTheFile();
};

namespace {
// Entries written as "source>target", joined by "|", for compact tables.
QString describe(const QList<InstallManifest::Entry> &entries)
{
    QStringList parts;
    for (const InstallManifest::Entry &entry : entries)
        parts << entry.source + QLatin1Char('>') + entry.target;
    // An empty list joins to an empty string, which is what the rows with "" expect.
    return parts.join(QLatin1Char('|'));
}

// Every entry below `dir`: links with their target, files with their content.
QMap<QString, QByteArray> contentsBelow(const QString &dir)
{
    QMap<QString, QByteArray> entries;
    // Hidden and System are included so that dot files and dangling links appear. Subdirectories
    // are walked without following links, so files behind a link to a directory are not read
    // twice.
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QFileInfo info = it.fileInfo();
        QByteArray value;
        // Links are tested first because isFile follows the link, and a link to a file would
        // otherwise be recorded as its target's content.
        if (info.isSymLink()) {
            value = "-> " + info.symLinkTarget().toUtf8();
        } else if (info.isFile()) {
            QFile in(file);
            // A file that cannot be opened is still recorded, with "?" as its value.
            value = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray("?");
        }
        // Real directories get a trailing slash and an empty value, so a directory that turns into
        // a file or a link shows up as a different map.
        entries.insert(QDir(dir).relativeFilePath(file) + (info.isDir() && !info.isSymLink() ? "/" : ""), value);
    }
    return entries;
}
} // namespace

void TestInstallParts::manifestIsReadByItsRules_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("copies");
    QTest::addColumn<QString>("removals");

    // Leading and trailing blanks are trimmed, and the empty line ends the manifest, so "c.txt"
    // after it is never read.
    QTest::newRow("comment, copy, split copy, removal, empty line ends")
        << QByteArray("# package 2.0.5\nbin/a.dat\n   lib/b.txt @ doc/b.txt  \n-old.dat\n\nc.txt\n")
        << "bin/a.dat>bin/a.dat|lib/b.txt>doc/b.txt" << "old.dat>old.dat";
    QTest::newRow("line of blanks ends like an empty one")
        << QByteArray("a.txt\n \t \nb.txt\n") << "a.txt>a.txt" << "";
    QTest::newRow("removal with source and target keeps both parts")
        << QByteArray("-src.dat @ dst.dat\n") << "" << "src.dat>dst.dat";
    QTest::newRow("split at the first at sign")
        << QByteArray("a@b@c\n") << "a>b@c" << "";
    // The carriage return is stripped, and a last line without a line end is still read.
    QTest::newRow("windows line ends and no final line end")
        << QByteArray("x.txt\r\n-y.txt") << "x.txt>x.txt" << "y.txt>y.txt";
    // The explicit length keeps the bytes after the NUL, which the plain C string constructor
    // would drop; the parser must stop there itself.
    QTest::newRow("text cut at a NUL byte")
        << QByteArray("n.dat\0junk@elsewhere\n", 22) << "n.dat>n.dat" << "";
    QTest::newRow("utf-8 names")
        << QByteArray("\xe4\xb9\xa6/\xe7\xab\xa0.txt\n") << QString::fromUtf8("书/章.txt>书/章.txt") << "";
    QTest::newRow("removal marker after blanks")
        << QByteArray("  -gone.txt\n") << "" << "gone.txt>gone.txt";
    QTest::newRow("empty manifest") << QByteArray() << "" << "";
}

void TestInstallParts::manifestIsReadByItsRules()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, copies);
    QFETCH(QString, removals);

    const InstallManifest manifest = InstallManifest::parse(text);
    QCOMPARE(describe(manifest.copies()), copies);
    QCOMPARE(describe(manifest.removals()), removals);
}

void TestInstallParts::plainRelativePaths_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("plain");

    QTest::newRow("file") << "a.txt" << true;
    QTest::newRow("nested") << "bin/lib/a.so" << true;
    QTest::newRow("dots inside a name") << "a..b.txt" << true;
    QTest::newRow("parent at start") << "../a.txt" << false;
    QTest::newRow("parent in the middle") << "a/../../b.txt" << false;
    // Backslash counts as a separator here, so ".." between backslashes is refused as well.
    QTest::newRow("parent with backslash") << "a\\..\\b.txt" << false;
    QTest::newRow("absolute") << "/etc/passwd" << false;
    QTest::newRow("backslash root") << "\\a.txt" << false;
    QTest::newRow("drive") << "C:/a.txt" << false;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("blank") << "  " << false;
}

void TestInstallParts::plainRelativePaths()
{
    QFETCH(QString, path);
    QFETCH(bool, plain);

    // In an empty temporary directory no link can redirect a path, so the on-disk check must give
    // the same answer as the purely textual one.
    QCOMPARE(InstallPath::isPlainRelative(path), plain);
    const QTemporaryDir root;
    QVERIFY(root.isValid());
    QCOMPARE(InstallPath::staysInside(root.path(), path), plain);
}

void TestInstallParts::symbolicLinksOnDiskCannotLeadOutside_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("inside");

    // Parts that do not exist yet are allowed as long as the existing prefix stays inside.
    QTest::newRow("missing file below a real directory") << "real/new/file.txt" << true;
    QTest::newRow("through a link to a directory outside") << "out/file.txt" << false;
    QTest::newRow("deep below a link outside") << "out/x/y/z.txt" << false;
    QTest::newRow("a link to a file outside") << "outfile" << false;
    QTest::newRow("a dangling link") << "dangling" << false;
    QTest::newRow("a link to a file inside") << "infile" << true;
    // The base itself is not something below it, so "." is refused.
    QTest::newRow("the directory itself") << "." << false;
    QTest::newRow("a dot part that stays inside") << "real/./a.txt" << true;
}

void TestInstallParts::symbolicLinksOnDiskCannotLeadOutside()
{
    QFETCH(QString, path);
    QFETCH(bool, inside);

    const QTemporaryDir root;
    QVERIFY(root.isValid());
    const QString base = root.filePath(QStringLiteral("base"));
    const QString outside = root.filePath(QStringLiteral("outside"));
    QVERIFY(QDir().mkpath(base + QStringLiteral("/real")));
    QVERIFY(QDir().mkpath(outside));
    QFile secret(outside + QStringLiteral("/secret.txt"));
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.close();
    QFile own(base + QStringLiteral("/real/own.txt"));
    QVERIFY(own.open(QIODevice::WriteOnly));
    own.close();
    // Layout: "out" links to the outside directory, "outfile" to the file there, "infile" to a
    // file under base/real, and "dangling" to a name that does not exist.
    QVERIFY(QFile::link(outside, base + QStringLiteral("/out")));
    QVERIFY(QFile::link(outside + QStringLiteral("/secret.txt"), base + QStringLiteral("/outfile")));
    QVERIFY(QFile::link(base + QStringLiteral("/real/own.txt"), base + QStringLiteral("/infile")));
    QVERIFY(QFile::link(root.filePath(QStringLiteral("nowhere")), base + QStringLiteral("/dangling")));

    QCOMPARE(InstallPath::staysInside(base, path), inside);
}

void TestInstallParts::unpackDirectoryIsMadeFreshInsideUpdate_data()
{
    QTest::addColumn<QString>("update"); // what "update" is in the program directory
    QTest::addColumn<bool>("made");

    QTest::newRow("missing") << "missing" << true;
    QTest::newRow("a directory holding files and a folder named like the package") << "directory" << true;
    QTest::newRow("a link to a directory outside") << "link" << false;
    QTest::newRow("a file") << "file" << false;
}

// Whatever was there before is there, unchanged, once the directory made
// for unpacking is gone again; nothing is made through a link.
void TestInstallParts::unpackDirectoryIsMadeFreshInsideUpdate()
{
    QFETCH(QString, update);
    QFETCH(bool, made);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    // The trailing slash lets later paths be built by plain concatenation.
    const QString programDir = root.filePath(QStringLiteral("program")) + QLatin1Char('/');
    const QString updateDir = programDir + QStringLiteral("update");
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QDir().mkpath(root.filePath(QStringLiteral("outside/docs"))));
    QFile outsideFile(root.filePath(QStringLiteral("outside/docs/keep.txt")));
    QVERIFY(outsideFile.open(QIODevice::WriteOnly) && outsideFile.write("keep") == 4);
    outsideFile.close();
    if (update == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(updateDir + QStringLiteral("/2.0.5")));
        QFile own(updateDir + QStringLiteral("/2.0.5/mine.txt"));
        QVERIFY(own.open(QIODevice::WriteOnly) && own.write("mine") == 4);
    } else if (update == QLatin1String("link")) {
        QVERIFY(QFile::link(root.filePath(QStringLiteral("outside")), updateDir));
    } else if (update == QLatin1String("file")) {
        QFile file(updateDir);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("not a folder") == 12);
    }
    // The snapshot is taken after the setup and before the transaction, so rollback must bring the
    // tree back to exactly this state.
    const auto before = contentsBelow(root.path());

    InstallTransaction transaction(programDir);
    QVERIFY(transaction.begin(programDir + QStringLiteral("reader"), updateDir + QStringLiteral("/2.0.5.zip"), false));
    // An empty result means the transaction refused to make the directory.
    const QString unpackDir = transaction.makeUnpackDir(updateDir);
    QCOMPARE(!unpackDir.isEmpty(), made);
    if (made) {
        // cleanPath drops the trailing slash, so path() gives the parent and not the directory
        // itself.
        const QFileInfo info(QDir::cleanPath(unpackDir));
        QVERIFY(info.isDir());
        QVERIFY(!info.isSymLink());
        // Comparing canonical paths proves the directory sits directly inside the real update
        // directory and not inside a link's target.
        QCOMPARE(QFileInfo(info.path()).canonicalFilePath(), QFileInfo(updateDir).canonicalFilePath());
        // It must be fresh, and not the existing "2.0.5" folder from the "directory" row.
        QVERIFY(QDir(unpackDir).isEmpty());
        // A file is written so that rollback has to remove a directory that is not empty.
        QFile unpacked(unpackDir + QStringLiteral("unpacked.txt"));
        QVERIFY(unpacked.open(QIODevice::WriteOnly) && unpacked.write("x") == 1);
        unpacked.close();
    }
    QVERIFY(transaction.rollback());

    // The whole temporary root is compared, so a write through the link into "outside" would show
    // up too.
    QCOMPARE(contentsBelow(root.path()), before);
}

namespace {

// The end of central directory record has no comment here, so it is the last 22 bytes of the
// package.
constexpr int kEndRecordSize = 22;

// Assembles four little-endian bytes from the highest down; bytes 01 02 03 04 give 0x04030201.
quint32 le32(const QByteArray &data, int at)
{
    quint32 value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<quint8>(data.at(at + i));
    return value;
}

void put32(QByteArray &data, int at, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        data[at + i] = static_cast<char>(value >> (8 * i));
}

} // namespace

// The hand-read directory is what keeps lying sizes away from the archive
// reader, so it must refuse them on its own.
void TestInstallParts::zipDirectoryMustFitTheFile_data()
{
    QTest::addColumn<QByteArray>("zip");
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<bool>("fits");

    const QByteArray good = InstallTestZip().file("a.txt", "alpha").file("b/c.txt", "gamma").bytes();
    const int end = good.size() - kEndRecordSize;
    // Offset 16 of the end record holds the start of the central directory.
    const int first = int(le32(good, end + 16));
    // Each bad row copies the good package with one 32-bit field overwritten.
    const auto with = [&good](int at, quint32 value) {
        QByteArray zip = good;
        put32(zip, at, value);
        return zip;
    };
    const qint64 gib = qint64(1) << 30;

    QTest::newRow("well formed") << good << gib << true;
    // The unpacked sizes of the two five-byte files add up to 10, so a limit of 10 passes and 9
    // fails.
    QTest::newRow("unpacked sizes exactly at the limit") << good << qint64(10) << true;
    QTest::newRow("unpacked sizes over the limit") << good << qint64(9) << false;
    QTest::newRow("fuzzed package with a packed size of FFFFFFFF")
        << QByteArray::fromHex("504b0304140000000800e05a8d5d07a1eadd04000000020000000c000000696e7374616c6c5f6c6973"
                               "744be40200504b01021403140000000800e05a8d5d07a1eaddffffffff020000000c00000000000000"
                               "00000000800100000000696e7374616c6c5f6c697374504b050600000000010001003a0000002e0000"
                               "000000")
        << gib << false;
    // In a central directory record, offset 20 is the packed size, 24 the unpacked size and 42 the
    // offset of the local header.
    QTest::newRow("packed size larger than the file") << with(first + 20, quint32(good.size() + 1)) << gib << false;
    // The first record is 46 fixed bytes followed by the five-byte name "a.txt", so the second
    // record starts right after it.
    const int second = first + 46 + 5; // after the record of "a.txt"
    // A packed size of 6 makes the last entry's data reach past where the central directory
    // begins.
    QTest::newRow("last packed size running into the directory") << with(second + 20, 6) << gib << false;
    QTest::newRow("unpacked size of 2 GiB") << with(first + 24, 0x80000000u) << gib << false;
    QTest::newRow("record points past the end of the file")
        << with(first + 42, quint32(good.size() + 100)) << gib << false;
    // Offset 1 is inside the first local header, where no header signature starts.
    QTest::newRow("record points at no local header") << with(first + 42, 1) << gib << false;
    QTest::newRow("directory size past the end of the file")
        << with(end + 12, quint32(good.size() + 1000)) << gib << false;
    QTest::newRow("directory offset past the end of the file")
        << with(end + 16, quint32(good.size())) << gib << false;
    // Offset 8 holds two 16-bit entry counts; both become 3 while only two records exist.
    QTest::newRow("more entries counted than recorded") << with(end + 8, 0x00030003u) << gib << false;
    // With bytes after it, the end record is no longer the last 22 bytes of the file.
    QTest::newRow("data after the end record") << good + QByteArray("trailing") << gib << false;
    QTest::newRow("truncated") << good.left(good.size() - 1) << gib << false;
    QTest::newRow("empty file") << QByteArray() << gib << false;
}

void TestInstallParts::zipDirectoryMustFitTheFile()
{
    QFETCH(QByteArray, zip);
    QFETCH(qint64, limit);
    QFETCH(bool, fits);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QFile file(dir.filePath(QStringLiteral("p.zip")));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(zip), qint64(zip.size()));
    file.close();

    InstallZipDirectory directory;
    QCOMPARE(directory.read(file.fileName(), limit), fits);
    // The error string is empty exactly when the read succeeds.
    QCOMPARE(directory.errorString().isEmpty(), fits);
    if (fits) {
        // Entries keep the package's order, so the second one is "b/c.txt" with its unpacked size
        // of 5.
        QCOMPARE(directory.entries().size(), 2);
        QCOMPARE(directory.entries().at(1).name, QByteArray("b/c.txt"));
        QCOMPARE(directory.entries().at(1).size, qint64(5));
    }
}

// No widgets are used here, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestInstallParts)
#include "tst_installparts.moc"
