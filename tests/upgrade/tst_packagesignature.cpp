/*
 * Tests the package-signing command and PackageSignature::verify against each other and against
 * openssl. initTestCase builds a package, its lowercase hex SHA-256, a tampered copy and several
 * keys in one temporary directory, and signs a reference statement. Every later test reads those
 * files and members, so initTestCase must run first. The sign helper runs the upgrade tool's sign
 * command as a child process. opensslStatement builds statements from chosen fields, so each data
 * row can alter one field and expect exactly one verify result.
 */
#include "packagebytes.h"
#include "packagesignature.h"
#include "signingkeys.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Signed statements made and checked by this program's own code,
// cross-checked against openssl, with keys made by openssl when the test
// runs.
class TestPackageSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signCommandWritesWhatOpensslAccepts();
    void verifyAcceptsOnlyTheRightStatement_data();
    void verifyAcceptsOnlyTheRightStatement();
    void publicKeyForms_data();
    void publicKeyForms();
    void signCommandRefusesWhatItCannotUse_data();
    void signCommandRefusesWhatItCannotUse();

private:
    // Every file the tests write or read lives in the one temporary directory, which is removed
    // when the test object is destroyed.
    QString path(const QString &name) const { return m_dir.filePath(name); }
    int sign(const QStringList &arguments);
    // The statement for the package, signed by openssl with `key`.
    QByteArray opensslStatement(const QString &key, const QByteArray &app, const QByteArray &version,
                                const QByteArray &digest);

    // Holds every generated file; if creation fails, initTestCase stops before any other test
    // runs.
    QTemporaryDir m_dir;
    QByteArray m_package;
    // Lowercase hex digest of m_package, in the form the sha256 line of a statement must carry.
    QByteArray m_digest;
    QByteArray m_publicPem;
    // The last 32 bytes of m_publicDer, which is the bare Ed25519 key.
    QByteArray m_publicRaw;
    QByteArray m_publicDer;
    // The reference statement for moyin-reader version 7, signed with key.pem; the valid rows
    // compare against it.
    QByteArray m_statement;
};

// Returns the tool's exit code, or -1 if it crashed or ran past 30 seconds, so callers can tell a
// refusal from a failure to finish.
int TestPackageSignature::sign(const QStringList &arguments)
{
    QProcess tool;
    // The tool's output goes straight to the test log; only the exit code is checked.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(UPGRADE_TOOL_PATH), QStringList{QStringLiteral("sign")} + arguments);
    // Closing stdin keeps the tool from waiting for input it will never get.
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

QByteArray TestPackageSignature::opensslStatement(const QString &key, const QByteArray &app,
                                                  const QByteArray &version, const QByteArray &digest)
{
    // The four signed lines, each ending in a newline; the signature line appended below is not
    // part of the signed text.
    const QByteArray text = "moyin-update-statement 1\napp " + app + "\nversion " + version + "\nsha256 " + digest + "\n";
    if (!writeFile(path("statement.txt"), text))
        return QByteArray();
    const QByteArray signature = SigningKeys::sign(path(key + ".pem"), path("statement.txt"));
    // Anything but a 64-byte signature turns into an empty result, which initTestCase rejects.
    if (signature.size() != 64)
        return QByteArray();
    return text + "signature " + signature.toBase64() + "\n";
}

void TestPackageSignature::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_package = makePackage(300000, 77);
    m_digest = QCryptographicHash::hash(m_package, QCryptographicHash::Sha256).toHex();
    QVERIFY(writeFile(path("package.zip"), m_package));
    // The tampered copy differs from the package in one byte at offset 1000, so its digest no
    // longer matches the statement.
    QVERIFY(writeFile(path("tampered.zip"), QByteArray(m_package).replace(1000, 1, "\x5a")));
    // Confirms that the replacement really changed a byte; otherwise tampered.zip would equal
    // package.zip.
    QVERIFY(m_package.at(1000) != '\x5a');
    for (const char *name : {"key", "other"})
        QVERIFY(SigningKeys::make(path(QLatin1String(name))));
    // A P-256 key, used to show that keys of another algorithm are refused both by verify and by
    // the sign command.
    QVERIFY(SigningKeys::openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                     path("ec.pem")}));
    QVERIFY(SigningKeys::openssl({"pkey", "-in", path("ec.pem"), "-pubout", "-out", path("ec.pub.pem")}));
    // An Ed25519 key protected by a passphrase, which the sign command cannot use without one.
    QVERIFY(SigningKeys::openssl({"genpkey", "-algorithm", "ed25519", "-aes-128-cbc", "-pass", "pass:secret", "-out",
                     path("encrypted.pem")}));
    QVERIFY(SigningKeys::openssl({"pkey", "-in", path("key.pem"), "-pubout", "-outform", "DER"}, &m_publicDer));
    m_publicPem = readFile(path("key.pub.pem"));
    // The DER public key is 44 bytes: a 12-byte algorithm header followed by the 32-byte key, so
    // right(32) takes the bare key.
    m_publicRaw = m_publicDer.right(32);
    m_statement = opensslStatement(QStringLiteral("key"), "moyin-reader", "7", m_digest);
    QVERIFY(!m_statement.isEmpty());
    // A DER size other than 44 would mean m_publicRaw is not the bare key.
    QCOMPARE(m_publicDer.size(), 44);
}

void TestPackageSignature::signCommandWritesWhatOpensslAccepts()
{
    const QString package = path("signed.zip");
    QVERIFY(writeFile(package, m_package));
    QCOMPARE(sign({path("key.pem"), package, QStringLiteral("moyin-reader"), QStringLiteral("7")}), 0);
    const QByteArray written = readFile(package + ".sig");
    // Ed25519 signatures are deterministic: the same statement as openssl's.
    QCOMPARE(written, m_statement);
    const QList<QByteArray> lines = written.split('\n');
    // Four statement lines, the signature line, and an empty piece after the final newline make
    // six.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines.at(3), "sha256 " + m_digest);
    // mid(10) skips the ten characters of "signature " and leaves the base64 text.
    const QByteArray raw = QByteArray::fromBase64(lines.at(4).mid(10));
    QCOMPARE(raw.size(), 64);
    QVERIFY(writeFile(path("signed.raw"), raw));
    // The signed text is everything before the signature line, final newline included; openssl
    // checks the raw signature over exactly those bytes.
    QVERIFY(writeFile(path("signed.txt"), written.left(written.indexOf("signature "))));
    QVERIFY(SigningKeys::openssl({"pkeyutl", "-verify", "-pubin", "-inkey", path("key.pub.pem"), "-rawin", "-in",
                                  path("signed.txt"), "-sigfile", path("signed.raw")}));
    QCOMPARE(PackageSignature::verify(m_publicPem, written, QStringLiteral("moyin-reader"), 7, package),
             PackageSignature::Valid);
}

void TestPackageSignature::verifyAcceptsOnlyTheRightStatement_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QByteArray>("statement");
    QTest::addColumn<qint64>("version"); // the one announced
    QTest::addColumn<int>("result");

    const QByteArray good = m_statement;
    const auto changed = [&good](const QByteArray &from, const QByteArray &to) {
        return QByteArray(good).replace(from, to);
    };
    // Each row below is properly signed except where noted, so its result comes from the one field
    // it changes.
    QTest::newRow("valid") << "package.zip" << good << qint64(7) << int(PackageSignature::Valid);
    QTest::newRow("another key's")
        << "package.zip" << opensslStatement(QStringLiteral("other"), "moyin-reader", "7", m_digest) << qint64(7)
        << int(PackageSignature::BadSignature);
    QTest::newRow("package changed") << "tampered.zip" << good << qint64(7) << int(PackageSignature::WrongPackage);
    QTest::newRow("no package") << "absent.zip" << good << qint64(7) << int(PackageSignature::WrongPackage);
    QTest::newRow("signed for an older version than announced")
        << "package.zip" << opensslStatement(QStringLiteral("key"), "moyin-reader", "5", m_digest) << qint64(7)
        << int(PackageSignature::WrongVersion);
    // Announcing 6 against a statement for 7 also fails, so the versions must match exactly and
    // not merely be ordered.
    QTest::newRow("announced as older than signed") << "package.zip" << good << qint64(6)
                                                    << int(PackageSignature::WrongVersion);
    QTest::newRow("signed for another program")
        << "package.zip" << opensslStatement(QStringLiteral("key"), "other-reader", "7", m_digest) << qint64(7)
        << int(PackageSignature::WrongProgram);
    // Both the statement and the announcement say 8, so only the signature check can catch that
    // the signed text was edited.
    QTest::newRow("version changed after signing") << "package.zip" << changed("version 7", "version 8")
                                                   << qint64(8) << int(PackageSignature::BadSignature);
    // Format errors are reported as Malformed, ahead of any signature result.
    QTest::newRow("line ends of another system") << "package.zip" << changed("\n", "\r\n") << qint64(7)
                                                 << int(PackageSignature::Malformed);
    QTest::newRow("no final line end") << "package.zip" << good.chopped(1) << qint64(7)
                                       << int(PackageSignature::Malformed);
    QTest::newRow("a line more") << "package.zip" << good + "note x\n" << qint64(7)
                                 << int(PackageSignature::Malformed);
    // "07" has the right value but is still refused, so only the plain decimal form is accepted.
    QTest::newRow("version with a leading zero")
        << "package.zip" << opensslStatement(QStringLiteral("key"), "moyin-reader", "07", m_digest) << qint64(7)
        << int(PackageSignature::Malformed);
    QTest::newRow("digest in capitals")
        << "package.zip" << opensslStatement(QStringLiteral("key"), "moyin-reader", "7", m_digest.toUpper())
        << qint64(7) << int(PackageSignature::Malformed);
    QTest::newRow("signature not base64") << "package.zip" << changed("signature ", "signature *") << qint64(7)
                                          << int(PackageSignature::Malformed);
    // A raw 64-byte signature over the package itself is not a statement at all.
    QTest::newRow("a bare signature of the package") << "package.zip"
                                                     << SigningKeys::sign(path("key.pem"), path("package.zip"))
                                                     << qint64(7) << int(PackageSignature::Malformed);
    QTest::newRow("empty") << "package.zip" << QByteArray() << qint64(7) << int(PackageSignature::Malformed);
}

void TestPackageSignature::verifyAcceptsOnlyTheRightStatement()
{
    QFETCH(QString, package);
    QFETCH(QByteArray, statement);
    QFETCH(qint64, version);
    QFETCH(int, result);
    QCOMPARE(int(PackageSignature::verify(m_publicPem, statement, QStringLiteral("moyin-reader"), version,
                                          path(package))),
             result);
}

void TestPackageSignature::publicKeyForms_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("PEM") << m_publicPem << true;
    // Removing every newline from the PEM must still give a usable key.
    QTest::newRow("PEM on one line") << QByteArray(m_publicPem).replace('\n', "") << true;
    QTest::newRow("base64 of the raw key") << m_publicRaw.toBase64() << true;
    QTest::newRow("base64 of the DER key") << m_publicDer.toBase64() << true;
    // A well-formed key that did not sign m_statement; only the Valid or not-Valid outcome is
    // compared, not which error is reported.
    QTest::newRow("another key") << readFile(path("other.pub.pem")) << false;
    QTest::newRow("an EC key") << readFile(path("ec.pub.pem")) << false;
    QTest::newRow("a private key") << readFile(path("key.pem")) << false;
    // One byte short of an Ed25519 key.
    QTest::newRow("31 bytes") << m_publicRaw.left(31).toBase64() << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPackageSignature::publicKeyForms()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    QCOMPARE(PackageSignature::verify(key, m_statement, QStringLiteral("moyin-reader"), 7, path("package.zip"))
                 == PackageSignature::Valid,
             valid);
}

void TestPackageSignature::signCommandRefusesWhatItCannotUse_data()
{
    // The package path is only known inside the test function, so the rows carry the placeholder
    // instead.
    QTest::addColumn<QStringList>("arguments"); // "@PKG@" stands for the package
    QTest::addColumn<bool>("packageExists");
    const QString pkg = QStringLiteral("@PKG@");
    QTest::newRow("no key file") << QStringList{path("absent.pem"), pkg, "moyin-reader", "7"} << true;
    QTest::newRow("an EC key") << QStringList{path("ec.pem"), pkg, "moyin-reader", "7"} << true;
    QTest::newRow("a public key") << QStringList{path("key.pub.pem"), pkg, "moyin-reader", "7"} << true;
    QTest::newRow("a key with a passphrase") << QStringList{path("encrypted.pem"), pkg, "moyin-reader", "7"} << true;
    QTest::newRow("no package") << QStringList{path("key.pem"), pkg, "moyin-reader", "7"} << false;
    // The program id and version are both required.
    QTest::newRow("no program and version") << QStringList{path("key.pem"), pkg} << true;
    QTest::newRow("version not a number") << QStringList{path("key.pem"), pkg, "moyin-reader", "2.1"} << true;
    QTest::newRow("program id with a blank") << QStringList{path("key.pem"), pkg, "moyin reader", "7"} << true;
}

void TestPackageSignature::signCommandRefusesWhatItCannotUse()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, packageExists);
    const QString package = path(QStringLiteral("refused.zip"));
    // Every row uses the same file name, so deleting it first ensures the "no package" row really
    // has no package.
    QFile::remove(package);
    if (packageExists)
        QVERIFY(writeFile(package, m_package));
    arguments.replaceInStrings(QStringLiteral("@PKG@"), package);
    // A positive exit code is a clean refusal; -1 from a crash or timeout also fails here.
    QVERIFY(sign(arguments) > 0);
    // A refused command must leave no signature file behind.
    QVERIFY(!QFile::exists(package + ".sig"));
}

// Runs the tests without a GUI application object, since only files and processes are involved.
QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
