#include "packagebytes.h"
#include "packagesignature.h"
#include "signingkeys.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Signatures made and checked by this program's own code, cross-checked
// against openssl, with keys made by openssl when the test runs.
class TestPackageSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signCommandWritesWhatOpensslAccepts();
    void verifyAcceptsOnlyTheRightSignature_data();
    void verifyAcceptsOnlyTheRightSignature();
    void publicKeyForms_data();
    void publicKeyForms();
    void signCommandRefusesWhatItCannotUse_data();
    void signCommandRefusesWhatItCannotUse();

private:
    QString path(const QString &name) const { return m_dir.filePath(name); }
    int sign(const QString &key, const QString &package);

    QTemporaryDir m_dir;
    QByteArray m_package;
    QByteArray m_publicPem;
    QByteArray m_publicRaw;
    QByteArray m_publicDer;
    QByteArray m_opensslSignature;
    QByteArray m_otherSignature;
};

int TestPackageSignature::sign(const QString &key, const QString &package)
{
    QProcess tool;
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    tool.start(QStringLiteral(UPGRADE_TOOL_PATH), {QStringLiteral("sign"), key, package});
    tool.closeWriteChannel();
    if (!tool.waitForFinished(30000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

void TestPackageSignature::initTestCase()
{
    QVERIFY(m_dir.isValid());
    m_package = makePackage(300000, 77);
    QVERIFY(writeFile(path("package.zip"), m_package));
    QVERIFY(writeFile(path("tampered.zip"), QByteArray(m_package).replace(1000, 1, "\x5a")));
    QVERIFY(m_package.at(1000) != '\x5a');
    for (const char *name : {"key", "other"}) {
        const QString key = QLatin1String(name);
        QVERIFY(SigningKeys::make(path(key)));
        QVERIFY(writeFile(path(key + ".sig"), SigningKeys::sign(path(key + ".pem"), path("package.zip"))));
    }
    QVERIFY(SigningKeys::openssl({"genpkey", "-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-out",
                     path("ec.pem")}));
    QVERIFY(SigningKeys::openssl({"pkey", "-in", path("ec.pem"), "-pubout", "-out", path("ec.pub.pem")}));
    QVERIFY(SigningKeys::openssl({"genpkey", "-algorithm", "ed25519", "-aes-128-cbc", "-pass", "pass:secret", "-out",
                     path("encrypted.pem")}));
    QVERIFY(SigningKeys::openssl({"pkey", "-in", path("key.pem"), "-pubout", "-outform", "DER"}, &m_publicDer));
    m_publicPem = readFile(path("key.pub.pem"));
    m_publicRaw = m_publicDer.right(32);
    m_opensslSignature = readFile(path("key.sig"));
    m_otherSignature = readFile(path("other.sig"));
    QCOMPARE(m_opensslSignature.size(), 64);
    QCOMPARE(m_publicDer.size(), 44);
}

void TestPackageSignature::signCommandWritesWhatOpensslAccepts()
{
    const QString package = path("signed.zip");
    QVERIFY(writeFile(package, m_package));
    QCOMPARE(sign(path("key.pem"), package), 0);
    const QByteArray written = readFile(package + ".sig");
    QVERIFY(written.endsWith('\n'));
    const QByteArray raw = QByteArray::fromBase64(written.trimmed());
    QCOMPARE(raw.size(), 64);
    // Ed25519 signatures are deterministic: the same as openssl's own.
    QCOMPARE(raw, m_opensslSignature);
    QVERIFY(writeFile(path("signed.raw"), raw));
    QVERIFY(SigningKeys::openssl({"pkeyutl", "-verify", "-pubin", "-inkey", path("key.pub.pem"), "-rawin", "-in", package,
                     "-sigfile", path("signed.raw")}));
    QVERIFY(PackageSignature::verify(m_publicPem, package, written));
}

void TestPackageSignature::verifyAcceptsOnlyTheRightSignature_data()
{
    QTest::addColumn<QString>("package");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<bool>("valid");
    const QByteArray base64 = m_opensslSignature.toBase64();
    QTest::newRow("raw") << "package.zip" << m_opensslSignature << true;
    QTest::newRow("base64") << "package.zip" << base64 << true;
    QTest::newRow("base64 with line break") << "package.zip" << base64 + "\r\n" << true;
    QTest::newRow("another key's") << "package.zip" << m_otherSignature << false;
    QTest::newRow("package changed") << "tampered.zip" << m_opensslSignature << false;
    QTest::newRow("one byte short") << "package.zip" << m_opensslSignature.left(63) << false;
    QTest::newRow("raw with a line break") << "package.zip" << m_opensslSignature + "\n" << false;
    QTest::newRow("base64 not of 64 bytes") << "package.zip" << m_opensslSignature.left(48).toBase64() << false;
    QTest::newRow("not base64") << "package.zip" << QByteArray(88, '*') << false;
    QTest::newRow("empty") << "package.zip" << QByteArray() << false;
    QTest::newRow("no package") << "absent.zip" << m_opensslSignature << false;
}

void TestPackageSignature::verifyAcceptsOnlyTheRightSignature()
{
    QFETCH(QString, package);
    QFETCH(QByteArray, signature);
    QFETCH(bool, valid);
    QCOMPARE(PackageSignature::verify(m_publicPem, path(package), signature), valid);
}

void TestPackageSignature::publicKeyForms_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<bool>("valid");
    QTest::newRow("PEM") << m_publicPem << true;
    QTest::newRow("PEM on one line") << QByteArray(m_publicPem).replace('\n', "") << true;
    QTest::newRow("base64 of the raw key") << m_publicRaw.toBase64() << true;
    QTest::newRow("base64 of the DER key") << m_publicDer.toBase64() << true;
    QTest::newRow("another key") << readFile(path("other.pub.pem")) << false;
    QTest::newRow("an EC key") << readFile(path("ec.pub.pem")) << false;
    QTest::newRow("a private key") << readFile(path("key.pem")) << false;
    QTest::newRow("31 bytes") << m_publicRaw.left(31).toBase64() << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestPackageSignature::publicKeyForms()
{
    QFETCH(QByteArray, key);
    QFETCH(bool, valid);
    QCOMPARE(PackageSignature::verify(key, path("package.zip"), m_opensslSignature), valid);
}

void TestPackageSignature::signCommandRefusesWhatItCannotUse_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("package");
    QTest::newRow("no key file") << "absent.pem" << "refused.zip";
    QTest::newRow("an EC key") << "ec.pem" << "refused.zip";
    QTest::newRow("a public key") << "key.pub.pem" << "refused.zip";
    QTest::newRow("a key with a passphrase") << "encrypted.pem" << "refused.zip";
    QTest::newRow("no package") << "key.pem" << "absent.zip";
}

void TestPackageSignature::signCommandRefusesWhatItCannotUse()
{
    QFETCH(QString, key);
    QFETCH(QString, package);
    if (package != QLatin1String("absent.zip"))
        QVERIFY(writeFile(path(package), m_package));
    QVERIFY(sign(path(key), path(package)) > 0);
    QVERIFY(!QFile::exists(path(package) + ".sig"));
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
