#include "httpdownload.h"
#include "packagebytes.h"
#include "nginxserver.h"
#include "scriptedserver.h"
#include "tlstrust.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

const QString packageName = QStringLiteral("reader-2.1.0.ZIP");

QList<QByteArray> methodsOf(const QList<ScriptedRequest> &requests)
{
    QList<QByteArray> methods;
    for (const ScriptedRequest &r : requests)
        methods << r.method + (r.headers.contains("range") ? " " + r.headers.value("range") : QByteArray());
    return methods;
}

}

class TestHttpDownload : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void downloadsTheWholeFile_data();
    void downloadsTheWholeFile();
    void resumeKeepsWhatIsOnDisk_data();
    void resumeKeepsWhatIsOnDisk();
    void completeFileIsReportedAtOnce();
    void fileLongerThanTheTotalStartsOver();
    void bodyLongerThanTheTotalIsNeverComplete();
    void headWithoutLengthWithoutFileIsCompleteAtZero();
    void probeFailureEndsSilently();
    void droppedConnectionResumesAfterAPause();
    void deadServerIsAskedWithGrowingPauses();
    void retryDelayGrowsToThirtySeconds_data();
    void retryDelayGrowsToThirtySeconds();
    void stoppingDuringTheProbeSendsNothingMore_data();
    void stoppingDuringTheProbeSendsNothingMore();
    void unopenableTargetEndsTheDownload();
    void onlyWebAddressesAreFetched_data();
    void onlyWebAddressesAreFetched();
    void untrustedServerDeliversNothing();
    void md5IsUpperCaseHexOfTheWholeFile_data();
    void md5IsUpperCaseHexOfTheWholeFile();

private:
    QString target() const { return m_dir->filePath(packageName); }

    NginxServer m_nginx;
    QByteArray m_package;
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHttpDownload::initTestCase()
{
    m_package = makePackage(700000, 596);
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf")),
             qPrintable(m_nginx.errorString()));
    QVERIFY(QDir(m_nginx.wwwDir()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(m_nginx.wwwDir() + QStringLiteral("/files/") + packageName, m_package));
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
}

void TestHttpDownload::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHttpDownload::downloadsTheWholeFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("rangedPath");
    const QString file = QStringLiteral("/files/") + packageName;
    QTest::newRow("https") << m_nginx.httpsUrl(file) << file;
    QTest::newRow("http") << m_nginx.httpUrl(file) << file;
    QTest::newRow("redirected") << m_nginx.httpsUrl(QStringLiteral("/redirect/") + packageName) << file;
    QTest::newRow("range ignored")
        << m_nginx.httpsUrl(QStringLiteral("/norange/") + packageName)
        << QStringLiteral("/norange/") + packageName;
}

void TestHttpDownload::downloadsTheWholeFile()
{
    QFETCH(QString, url);
    QFETCH(QString, rangedPath);

    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(url, target());
    QVERIFY(download.isDownload());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);

    QCOMPARE(readFile(target()), m_package);
    QVERIFY(!progress.isEmpty());
    qint64 previous = 0;
    for (const QList<QVariant> &signal : qAsConst(progress)) {
        QCOMPARE(signal.at(1).toLongLong(), qint64(m_package.size()));
        QVERIFY(signal.at(0).toLongLong() >= previous);
        previous = signal.at(0).toLongLong();
    }
    QCOMPARE(previous, qint64(m_package.size()));
    const QString ranged = QStringLiteral("GET %1 ").arg(rangedPath);
    const QString range = QStringLiteral("\"bytes=0-%1\"").arg(m_package.size());
    QTRY_COMPARE(m_nginx.accessLog().mid(logged).filter(ranged).filter(range).size(), 1);
}

void TestHttpDownload::resumeKeepsWhatIsOnDisk_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("range honoured") << QStringLiteral("/files/") + packageName << 206;
    QTest::newRow("range ignored") << QStringLiteral("/norange/") + packageName << 200;
}

void TestHttpDownload::resumeKeepsWhatIsOnDisk()
{
    QFETCH(QString, path);
    QFETCH(int, status);

    const int kept = 123457;
    QVERIFY(writeFile(target(), m_package.left(kept)));
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);

    QCOMPARE(readFile(target()), m_package);
    QVERIFY(!progress.isEmpty());
    if (status == 206)
        QVERIFY(progress.first().at(0).toLongLong() > kept);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(m_package.size()));
    const QString line = QStringLiteral("GET %1 %2 \"bytes=%3-%4\"")
                             .arg(path)
                             .arg(status)
                             .arg(kept)
                             .arg(m_package.size());
    QTRY_VERIFY(m_nginx.accessLog().contains(line));
    // One data request: a whole body sent instead of the range replaces the
    // file rather than being appended and fetched again.
    QCOMPARE(m_nginx.accessLog().mid(logged).filter(QStringLiteral("\"bytes=")).size(), 1);
}

void TestHttpDownload::completeFileIsReportedAtOnce()
{
    QVERIFY(writeFile(target(), m_package));
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    const QString path = QStringLiteral("/files/complete-") + packageName;
    QVERIFY(writeFile(m_nginx.wwwDir() + path, m_package));
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY(!download.isDownload());
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().at(0).toLongLong(), qint64(m_package.size()));
    QCOMPARE(progress.first().at(1).toLongLong(), qint64(m_package.size()));
    QTest::qWait(200);
    QVERIFY(m_nginx.accessLog().filter(QStringLiteral("HEAD ") + path).size() == 1);
    QVERIFY(m_nginx.accessLog().filter(QStringLiteral("GET ") + path).isEmpty());
}

void TestHttpDownload::fileLongerThanTheTotalStartsOver()
{
    QVERIFY(writeFile(target(), QByteArray(m_package.size() + 10, 'x')));
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    const QString path = QStringLiteral("/files/") + packageName;
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);
    QCOMPARE(readFile(target()), m_package);
    const QString line = QStringLiteral("GET %1 206 \"bytes=0-%2\"").arg(path).arg(m_package.size());
    QTRY_VERIFY(m_nginx.accessLog().mid(logged).contains(line));
}

void TestHttpDownload::bodyLongerThanTheTotalIsNeverComplete()
{
    ScriptedServer server([](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n");
            socket->disconnectFromHost();
        } else {
            ScriptedServer::respond(socket, request.headers.contains("range") ? 206 : 200, QByteArray(),
                                    QByteArray(1500, 'y'));
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTest::qWait(2500);
    QVERIFY(download.isDownload());
    for (const QList<QVariant> &signal : qAsConst(progress))
        QVERIFY(signal.at(0).toLongLong() < 1000);
    QVERIFY(QFileInfo(target()).size() <= 1000);
    // It went back to the start for the next attempt.
    QVERIFY(methodsOf(server.requests()).count("GET bytes=0-1000") >= 2);
    download.stopDownLoad();
}

void TestHttpDownload::headWithoutLengthWithoutFileIsCompleteAtZero()
{
    ScriptedServer server([](const ScriptedRequest &, QTcpSocket *socket) {
        // Qt adds no length of its own; a HEAD answer simply has none.
        socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY(!download.isDownload());
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first(), QList<QVariant>({qint64(0), qint64(0)}));
    QCOMPARE(methodsOf(server.requests()), QList<QByteArray>({"HEAD"}));
}

void TestHttpDownload::probeFailureEndsSilently()
{
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    const QString path = QStringLiteral("/files/absent.zip");
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY(m_nginx.accessLog().filter(QStringLiteral("GET ") + path).size() == 1);
    QTest::qWait(300);
    QVERIFY(download.isDownload());
    QVERIFY(progress.isEmpty());
    QCOMPARE(m_nginx.accessLog().filter(path).size(), 2);
    download.stopDownLoad();
    QVERIFY(!download.isDownload());
}

void TestHttpDownload::droppedConnectionResumesAfterAPause()
{
    const QByteArray package = m_package;
    const int half = package.size() / 2;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        } else if (request.headers.value("range").startsWith("bytes=0-")) {
            // Half the body, then the connection breaks.
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\n" + length + "\r\n" + package.left(half));
            socket->flush();
            QTimer::singleShot(100, socket, [socket] { socket->abort(); });
        } else {
            const int from = request.headers.value("range").mid(6).split('-').first().toInt();
            ScriptedServer::respond(socket, 206, QByteArray(), package.mid(from));
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);

    QCOMPARE(readFile(target()), package);
    const QList<ScriptedRequest> requests = server.requests();
    const QByteArray total = QByteArray::number(package.size());
    QCOMPARE(methodsOf(requests),
             QList<QByteArray>({"HEAD", "GET", "GET bytes=0-" + total,
                                "GET bytes=" + QByteArray::number(half) + "-" + total}));
    QVERIFY(requests.at(3).receivedAtMs - requests.at(2).receivedAtMs >= 900);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(package.size()));
}

void TestHttpDownload::deadServerIsAskedWithGrowingPauses()
{
    ScriptedServer server([](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            ScriptedServer::respond(socket, 200, QByteArray(), QByteArray(1000, 'x'));
        } else {
            ScriptedServer::respond(socket, 503, QByteArray(), "unavailable");
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTest::qWait(4000);
    const QList<ScriptedRequest> requests = server.requests();
    QVERIFY2(requests.size() >= 4 && requests.size() <= 5, qPrintable(QString::number(requests.size())));
    // Pauses of 1 s, then 2 s, between the ranged attempts.
    QVERIFY(requests.at(3).receivedAtMs - requests.at(2).receivedAtMs >= 900);
    if (requests.size() == 5)
        QVERIFY(requests.at(4).receivedAtMs - requests.at(3).receivedAtMs >= 1900);
    download.stopDownLoad();
    QTest::qWait(300); // a request already on the wire may still be read
    const int asked = server.requests().size();
    QTest::qWait(2500);
    QCOMPARE(server.requests().size(), asked);
    QVERIFY(!download.isDownload());
}

void TestHttpDownload::retryDelayGrowsToThirtySeconds_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<int>("delay");
    QTest::newRow("first") << 0 << 1000;
    QTest::newRow("second") << 1 << 2000;
    QTest::newRow("fifth") << 4 << 16000;
    QTest::newRow("capped") << 5 << 30000;
    QTest::newRow("far on") << 1000 << 30000;
}

void TestHttpDownload::retryDelayGrowsToThirtySeconds()
{
    QFETCH(int, failures);
    QFETCH(int, delay);
    QCOMPARE(HttpDownload::retryDelayMs(failures), delay);
}

void TestHttpDownload::stoppingDuringTheProbeSendsNothingMore_data()
{
    QTest::addColumn<bool>("destroy");
    QTest::newRow("stopped") << false;
    QTest::newRow("destroyed") << true;
}

void TestHttpDownload::stoppingDuringTheProbeSendsNothingMore()
{
    QFETCH(bool, destroy);
    QPointer<HttpDownload> download = new HttpDownload;
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        // The probe gets no answer; while it waits, its owner gives up.
        held.append(socket);
        QTimer::singleShot(50, [&download, destroy] {
            if (destroy)
                delete download.data();
            else
                download->stopDownLoad();
        });
    });
    QVERIFY(server.start());
    QSignalSpy progress(download.data(), &HttpDownload::fileDownloadProgress);
    download->startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY(held.size() == 1);
    QTRY_VERIFY(destroy ? download.isNull() : !download->isDownload());
    QTest::qWait(1500);
    QCOMPARE(methodsOf(server.requests()), QList<QByteArray>({"HEAD", "GET"}));
    QCOMPARE(progress.size(), 0);
    QVERIFY(!QFile::exists(target()));
    delete download.data();
}

void TestHttpDownload::unopenableTargetEndsTheDownload()
{
    const QString unopenable = m_dir->filePath(QStringLiteral("no-such-dir/") + packageName);
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    const QString path = QStringLiteral("/files/") + packageName;
    download.startDownLoad(m_nginx.httpsUrl(path), unopenable);
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 10000);
    QTest::qWait(1500);
    QVERIFY(progress.isEmpty());
    QCOMPARE(m_nginx.accessLog().mid(logged).filter(QStringLiteral("\"bytes=0-")).size(), 1);
}

void TestHttpDownload::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/p.zip");
    QTest::newRow("no host") << QStringLiteral("https:///p.zip");
}

void TestHttpDownload::onlyWebAddressesAreFetched()
{
    QFETCH(QString, url);
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(url, target());
    QVERIFY(!download.isDownload());
    QTest::qWait(200);
    QVERIFY(progress.isEmpty());
    QVERIFY(!QFile::exists(target()));
}

void TestHttpDownload::untrustedServerDeliversNothing()
{
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(m_nginx.untrustedUrl(QStringLiteral("/files/") + packageName), target());
    QTRY_VERIFY(!download.isDownload());
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first(), QList<QVariant>({qint64(0), qint64(0)}));
    QVERIFY(readFile(target()).isEmpty());
}

void TestHttpDownload::md5IsUpperCaseHexOfTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    QTest::newRow("larger than one read") << makePackage(3 * 1024 * 1024 + 17, 596);
}

void TestHttpDownload::md5IsUpperCaseHexOfTheWholeFile()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(target(), content));
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(readFile(target()), QCryptographicHash::Md5).toHex().toUpper());
    QCOMPARE(HttpDownload::getFileMD5(target()), expected);
    QCOMPARE(HttpDownload::getFileMD5(m_dir->filePath(QStringLiteral("absent"))), QString());
}

QTEST_GUILESS_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
