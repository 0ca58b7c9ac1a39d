/*
 * Drives the update flow with no window at all, against a local nginx that serves canned service
 * answers and a generated package. initTestCase builds the package and fills its MD5 and size into
 * the server's config, so the answers describe exactly those bytes. It also writes the package
 * under files/ and makes the test's TLS trust the server's CA. Each test creates an UpdateFlow,
 * calls check() and then proceed(), and follows it only through QSignalSpy on its signals, its
 * mode() and the file left on disk.
 */
#include "buildsettings.h"
#include "nginxserver.h"
#include "packagebytes.h"
#include "tlstrust.h"
#include "updateflow.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QSignalSpy>
#include <QtTest>

// The update's steps with no window at all: a program without widgets (or a
// test) drives the flow by its calls and hears it by its signals.
class TestUpdateFlow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void checkDownloadAndVerifyWithoutAWindow_data();
    void checkDownloadAndVerifyWithoutAWindow();
    void noNewerVersionSettles();

private:
    // Where the flow is expected to save the package: the update folder beside the test binary,
    // under the file's name on the server.
    QString packagePath() const { return QCoreApplication::applicationDirPath() + QStringLiteral("/update/reader-2.1.0.ZIP"); }

    NginxServer m_nginx;
};

void TestUpdateFlow::initTestCase()
{
    // The digest and size go into the config's placeholders, so "/dlg/update" describes these
    // exact bytes; BIGGER is one byte more than the real size.
    const QByteArray package = makePackage(300000, 7);
    const QString md5 =
        QString::fromLatin1(QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex().toLower());
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf"),
                                   {{QStringLiteral("MD5"), md5},
                                    {QStringLiteral("SIZE"), QString::number(package.size())},
                                    {QStringLiteral("BIGGER"), QString::number(package.size() + 1)},
                                    {QStringLiteral("IMAGE"), QStringLiteral("/nonexistent")}}),
             qPrintable(m_nginx.errorString()));
    QVERIFY(QDir(m_nginx.wwwDir()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(m_nginx.wwwDir() + QStringLiteral("/files/reader-2.1.0.ZIP"), package));
    // The flow's HTTPS requests must accept the server's certificate, so the CA file is handed
    // over through the variable the TLS code reads.
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
}

void TestUpdateFlow::init()
{
    // Clears packages left by earlier rows, so packageKept reflects only this run.
    QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/update")).removeRecursively();
}

void TestUpdateFlow::checkDownloadAndVerifyWithoutAWindow_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("lastStatus");
    QTest::addColumn<UpdateFlow::Mode>("offeredLast");
    QTest::addColumn<bool>("packageKept");
    // A matching package ends in Install with the unsigned-download status; one whose digest does
    // not match ends back in Check and is deleted.
    QTest::newRow("the package the service describes") << "/dlg/update" << QStringLiteral("下载完成。此更新未签名")
                                                       << UpdateFlow::Install << true;
    QTest::newRow("a package that is not") << "/dlg/wrongmd5" << QStringLiteral("安装包校验失败，已删除")
                                           << UpdateFlow::Check << false;
}

void TestUpdateFlow::checkDownloadAndVerifyWithoutAWindow()
{
    QFETCH(QString, answer);
    QFETCH(QString, lastStatus);
    QFETCH(UpdateFlow::Mode, offeredLast);
    QFETCH(bool, packageKept);

    UpdateFlow flow(QStringLiteral("rd"), 6, QStringLiteral("dev"));
    // No public key, so a verified package is reported as unsigned instead of being checked
    // against a signature.
    flow.setPublicKey(QByteArray());
    QSignalSpy status(&flow, &UpdateFlow::status);
    QSignalSpy offered(&flow, &UpdateFlow::offered);
    QSignalSpy found(&flow, &UpdateFlow::updateFound);
    QSignalSpy started(&flow, &UpdateFlow::downloadStarted);
    QSignalSpy progress(&flow, &UpdateFlow::downloadProgress);
    QSignalSpy withdrawn(&flow, &UpdateFlow::withdrawn);

    flow.check(m_nginx.httpsUrl(answer), true);
    // Only the answer of the check is waited for; it must have offered Download before proceed()
    // is valid.
    QTRY_COMPARE_WITH_TIMEOUT(found.count(), 1, 15000);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("发现新版本 v2.1.0"));
    QCOMPARE(offered.last().at(0).value<UpdateFlow::Mode>(), UpdateFlow::Download);
    QCOMPARE(flow.mode(), UpdateFlow::Download);

    // Cleared so that the next offer counted is the one made after the download.
    offered.clear();
    // proceed() reports the start at once: downloadStarted and withdrawn are emitted before it
    // returns, which is why they are counted without waiting.
    flow.proceed();
    QCOMPARE(started.count(), 1);
    QCOMPARE(withdrawn.count(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(offered.count(), 1, 15000);
    QCOMPARE(offered.last().at(0).value<UpdateFlow::Mode>(), offeredLast);
    QCOMPARE(flow.mode(), offeredLast);
    QCOMPARE(status.last().at(0).toString(), lastStatus);
    QVERIFY(!progress.isEmpty());
    // The last progress report has received equal to total, so the whole package arrived even in
    // the row where verification then deletes it.
    QCOMPARE(progress.last().at(0).toLongLong(), progress.last().at(1).toLongLong());
    QCOMPARE(QFile::exists(packagePath()), packageKept);
}

void TestUpdateFlow::noNewerVersionSettles()
{
    UpdateFlow flow(QStringLiteral("rd"), 6, QStringLiteral("dev"));
    QSignalSpy status(&flow, &UpdateFlow::status);
    QSignalSpy settled(&flow, &UpdateFlow::settled);
    QSignalSpy offered(&flow, &UpdateFlow::offered);
    // "/dlg/none" answers that there is nothing newer; the flow settles without offering anything.
    flow.check(m_nginx.httpsUrl(QStringLiteral("/dlg/none")), true);
    QTRY_COMPARE_WITH_TIMEOUT(settled.count(), 1, 15000);
    QCOMPARE(status.last().at(0).toString(), QStringLiteral("已是最新版"));
    QVERIFY(offered.isEmpty());
    // Being up to date is not a failed check.
    QVERIFY(!flow.lastCheckFailed());
}

QTEST_GUILESS_MAIN(TestUpdateFlow)
#include "tst_updateflow.moc"
