/*
 * Drives HttpDownload through whole, resumed, redirected, refused and interrupted downloads. It
 * uses nginx for real HTTPS and scripted servers that misbehave on cue. Across the tests, the
 * request logs show the expected order: a HEAD for the length, then a plain GET as a probe, then
 * ranged GETs of the form bytes=from-total. Ranged GETs are retried with growing pauses until a
 * limit on attempts, fruitless attempts or overall time ends the download. A TestClock injected
 * through setClock lets those time limits pass within a few real seconds.
 */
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

// The file name nginx serves under files/, also used as every test's target file name.
const QString packageName = QStringLiteral("reader-2.1.0.ZIP");

// Summarises each request as its method, plus the range header when one was sent. For example, a
// GET with range bytes=0-1000 becomes "GET bytes=0-1000". Tests compare these lists to check both
// the order and the number of requests.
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
    void bodyLongerThanTheTotalFails_data();
    void bodyLongerThanTheTotalFails();
    void announcedSizeBoundsTheDownload_data();
    void announcedSizeBoundsTheDownload();
    void headWithoutLengthTakesTheAnnouncedSize_data();
    void headWithoutLengthTakesTheAnnouncedSize();
    void sizesOfTwoGigabytesAndMoreAreKept();
    void serverIgnoringRangeThatBreaksOffIsGivenUp();
    void tricklingServerEndsAttemptsAndTheDownload_data();
    void tricklingServerEndsAttemptsAndTheDownload();
    void missingPackageFails();
    void redirectionsThatCannotBeFollowedFail_data();
    void redirectionsThatCannotBeFollowedFail();
    void probeFollowsItsOwnRedirections_data();
    void probeFollowsItsOwnRedirections();
    void silentServerEndsTheDownload_data();
    void silentServerEndsTheDownload();
    void stalledTransferResumesWhereItStopped();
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
    // A path inside the current test's own temporary directory, so no earlier test's file is ever
    // found there.
    QString target() const { return m_dir->filePath(packageName); }

    NginxServer m_nginx;
    QByteArray m_package;
    // Replaced in init for every test; the QTemporaryDir being replaced removes its directory when
    // destroyed.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestHttpDownload::initTestCase()
{
    // The package served by nginx; every finished download is compared byte for byte against it.
    m_package = makePackage(700000, 596);
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf")),
             qPrintable(m_nginx.errorString()));
    // nginx serves wwwDir, so the package is reachable at /files/ plus packageName.
    QVERIFY(QDir(m_nginx.wwwDir()).mkpath(QStringLiteral("files")));
    QVERIFY(writeFile(m_nginx.wwwDir() + QStringLiteral("/files/") + packageName, m_package));
    // Set once for the whole case, since no test here unsets it.
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
}

void TestHttpDownload::init()
{
    // A fresh, empty directory per test. isValid fails the test if it could not be created.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestHttpDownload::downloadsTheWholeFile_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("rangedPath");
    // rangedPath is the path the final ranged GET must reach. For redirected rows that is the real
    // file, because the data request goes to the redirect target.
    const QString file = QStringLiteral("/files/") + packageName;
    QTest::newRow("https") << m_nginx.httpsUrl(file) << file;
    QTest::newRow("http") << m_nginx.httpUrl(file) << file;
    QTest::newRow("redirected") << m_nginx.httpsUrl(QStringLiteral("/redirect/") + packageName) << file;
    // One row per redirect status; each is expected to reach the file.
    for (const char *code : {"301", "303", "307", "308"}) {
        QTest::newRow(code) << m_nginx.httpsUrl(QStringLiteral("/redirect%1/").arg(QLatin1String(code)) + packageName)
                            << file;
    }
    // Five hops still succeed; redirectionsThatCannotBeFollowedFail expects six to fail.
    QTest::newRow("five redirections") << m_nginx.httpsUrl(QStringLiteral("/hop5/") + packageName) << file;
    // Here the ranged GET stays on /norange/, and the test expects the file to be complete even
    // when the server ignores the range.
    QTest::newRow("range ignored")
        << m_nginx.httpsUrl(QStringLiteral("/norange/") + packageName)
        << QStringLiteral("/norange/") + packageName;
}

void TestHttpDownload::downloadsTheWholeFile()
{
    QFETCH(QString, url);
    QFETCH(QString, rangedPath);

    // nginx is shared, so only log lines after this count belong to this row.
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(url, target());
    // isDownload is already true when startDownLoad returns, before any answer has arrived.
    QVERIFY(download.isDownload());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);

    QCOMPARE(readFile(target()), m_package);
    QVERIFY(!progress.isEmpty());
    qint64 previous = 0;
    // Every progress signal must carry the full size as its total and a count that never goes
    // back. The last count must equal the size.
    for (const QList<QVariant> &signal : qAsConst(progress)) {
        QCOMPARE(signal.at(1).toLongLong(), qint64(m_package.size()));
        QVERIFY(signal.at(0).toLongLong() >= previous);
        previous = signal.at(0).toLongLong();
    }
    QCOMPARE(previous, qint64(m_package.size()));
    const QString ranged = QStringLiteral("GET %1 ").arg(rangedPath);
    const QString range = QStringLiteral("\"bytes=0-%1\"").arg(m_package.size());
    // The log must hold exactly one ranged GET on the expected path, with the range quoted. QTRY
    // is used because nginx writes its log after answering.
    QTRY_COMPARE(m_nginx.accessLog().mid(logged).filter(ranged).filter(range).size(), 1);
}

void TestHttpDownload::resumeKeepsWhatIsOnDisk_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    // The status appears in the expected log line: 206 when the range is honoured, 200 when the
    // whole body is sent.
    QTest::newRow("range honoured") << QStringLiteral("/files/") + packageName << 206;
    QTest::newRow("range ignored") << QStringLiteral("/norange/") + packageName << 200;
}

void TestHttpDownload::resumeKeepsWhatIsOnDisk()
{
    QFETCH(QString, path);
    QFETCH(int, status);

    // The first 123457 bytes of the package are already on disk. The ranged GET must start there,
    // e.g. bytes=123457-N, with N the package size.
    const int kept = 123457;
    QVERIFY(writeFile(target(), m_package.left(kept)));
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);

    QCOMPARE(readFile(target()), m_package);
    QVERIFY(!progress.isEmpty());
    // When the range is honoured, the first progress signal already counts the kept bytes plus new
    // ones.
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
    // A separate path is used because the log is not sliced with mid(logged). A unique path keeps
    // other tests' requests out of the filters below.
    const QString path = QStringLiteral("/files/complete-") + packageName;
    QVERIFY(writeFile(m_nginx.wwwDir() + path, m_package));
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY(!download.isDownload());
    // A file already at full size gets a single progress signal of size over size and no data
    // request.
    QCOMPARE(progress.size(), 1);
    QCOMPARE(progress.first().at(0).toLongLong(), qint64(m_package.size()));
    QCOMPARE(progress.first().at(1).toLongLong(), qint64(m_package.size()));
    // The server notes a request in its log a moment after answering it;
    // the download asked nothing after the length.
    QTRY_VERIFY(m_nginx.accessLog().filter(QStringLiteral("HEAD ") + path).size() == 1);
    QVERIFY(m_nginx.accessLog().filter(QStringLiteral("GET ") + path).isEmpty());
}

void TestHttpDownload::fileLongerThanTheTotalStartsOver()
{
    // A file 10 bytes longer than the package is expected to be thrown away and fetched from 0,
    // not treated as complete.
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

void TestHttpDownload::bodyLongerThanTheTotalFails_data()
{
    QTest::addColumn<bool>("declared");
    QTest::newRow("length declared") << true;
    QTest::newRow("length not declared") << false;
}

void TestHttpDownload::bodyLongerThanTheTotalFails()
{
    QFETCH(bool, declared);
    // HEAD announces 1000 bytes, but every GET sends 1500. On the length-not-declared row the
    // ranged answer has no Content-Length and ends only when the connection closes.
    ScriptedServer server([declared](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range") || declared) {
            ScriptedServer::respond(socket, request.headers.contains("range") ? 206 : 200, QByteArray(),
                                    QByteArray(1500, 'y'));
        } else {
            // The body simply runs on until the connection closes.
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\n\r\n" + QByteArray(1500, 'y'));
            socket->disconnectFromHost();
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("下载的数据超过安装包的大小"));
    QVERIFY(!download.isDownload());
    // Progress may be reported, but must never reach the 1000-byte total.
    for (const QList<QVariant> &signal : qAsConst(progress))
        QVERIFY(signal.at(0).toLongLong() < 1000);
    // The partial file is removed on this failure.
    QVERIFY(!QFile::exists(target()));
    // No second attempt: the server would only send the same again.
    QTest::qWait(1500);
    // The ranged GET ends at the HEAD length, so its range is bytes=0-1000.
    QCOMPARE(methodsOf(server.requests()), QList<QByteArray>({"HEAD", "GET", "GET bytes=0-1000"}));
    QCOMPARE(failed.size(), 1);
}

void TestHttpDownload::announcedSizeBoundsTheDownload_data()
{
    QTest::addColumn<int>("difference");
    QTest::addColumn<bool>("fetched");
    // The announced size is an upper bound on the HEAD length. One byte under the file fails;
    // equal or larger is fetched.
    QTest::newRow("smaller than the file") << -1 << false;
    QTest::newRow("the file's size") << 0 << true;
    QTest::newRow("larger than the file") << 1 << true;
}

void TestHttpDownload::announcedSizeBoundsTheDownload()
{
    QFETCH(int, difference);
    QFETCH(bool, fetched);
    const QString path = QStringLiteral("/files/") + packageName;
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    // setExpectedSize stands for the size announced before the download; a HEAD length above it
    // ends the download.
    download.setExpectedSize(m_package.size() + difference);
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 15000);
    if (fetched) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(readFile(target()), m_package);
        return;
    }
    QCOMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("下载的数据超过安装包的大小"));
    QVERIFY(!QFile::exists(target()));
    // Refused on the length alone: no byte of the body was asked for. The
    // server notes the length's request a moment after answering it.
    QTRY_VERIFY(!m_nginx.accessLog().mid(logged).filter(QStringLiteral("HEAD ")).isEmpty());
    // No GET at all, not even the probe.
    QCOMPARE(m_nginx.accessLog().mid(logged).filter(QStringLiteral("GET ")).size(), 0);
}

void TestHttpDownload::headWithoutLengthTakesTheAnnouncedSize_data()
{
    QTest::addColumn<bool>("announced");
    QTest::newRow("size announced") << true;
    QTest::newRow("no size anywhere") << false;
}

// A HEAD answer without a length is no empty package: the download aims at
// the size the update service announced, or fails when there is none.
void TestHttpDownload::headWithoutLengthTakesTheAnnouncedSize()
{
    QFETCH(bool, announced);
    // A 5000-byte package keeps this scripted exchange small.
    const QByteArray package = makePackage(5000, 3);
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        if (request.method == "HEAD") {
            // Qt adds no length of its own; a HEAD answer simply has none.
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
        } else if (request.headers.contains("range")) {
            ScriptedServer::respond(socket, 206, QByteArray(), package);
        } else {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    if (announced)
        download.setExpectedSize(package.size());
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY(!download.isDownload());
    if (!announced) {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), QStringLiteral("服务器没有给出安装包的大小"));
        // The failure comes right after the HEAD, before the probe.
        QCOMPARE(methodsOf(server.requests()), QList<QByteArray>({"HEAD"}));
        QVERIFY(!QFile::exists(target()));
        return;
    }
    QCOMPARE(failed.size(), 0);
    QCOMPARE(readFile(target()), package);
    // With a size announced, the usual HEAD, probe and ranged GET follow, and the range ends at
    // the announced size.
    QCOMPARE(methodsOf(server.requests()),
             QList<QByteArray>({"HEAD", "GET", "GET bytes=0-" + QByteArray::number(package.size())}));
}

void TestHttpDownload::sizesOfTwoGigabytesAndMoreAreKept()
{
    // 2^32 + 100 bytes, beyond both signed and unsigned 32-bit range. Any narrowing would show in
    // the reported total or in the range header.
    const qint64 total = (qint64(1) << 32) + 100;
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: " + QByteArray::number(total) + "\r\n";
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\nPK");
            // Each GET sends only a few bytes and its socket is held open, so the download is
            // still running when checked.
            held.append(socket);
        } else {
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\n" + length + "\r\n" + QByteArray(1000, 'z'));
            held.append(socket);
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    download.setExpectedSize(total);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY(!progress.isEmpty());
    QCOMPARE(progress.first().at(1).toLongLong(), total);
    // The last request so far is the ranged GET; its range must end at the full 64-bit total.
    QCOMPARE(server.requests().last().headers.value("range"), "bytes=0-" + QByteArray::number(total));
    QVERIFY(download.isDownload());
    // Stopped by hand, because the held connections never finish their bodies.
    download.stopDownLoad();
}

namespace {

// A clock a test moves by hand; the downloader reads it instead of the
// wall clock.
struct TestClock
{
    // Tests advance this value from a QTimer, e.g. 500 per 10 ms tick, so millisecond limits pass
    // far faster than real time.
    qint64 now = 1000000;
    HttpDownload::Clock reader()
    {
        // Captures this, so the TestClock must outlive any download reading it. Each test declares
        // the clock before the download, so the download is destroyed first.
        return [this] { return now; };
    }
};

}

// Every answer restarts the file from zero and breaks off at the same
// place: bytes arrive, but nothing more ever stays on disk.
void TestHttpDownload::serverIgnoringRangeThatBreaksOffIsGivenUp()
{
    // Every GET, ranged or not, gets a 200 header with the full length but only the first half of
    // the body, then a close.
    const QByteArray package = makePackage(200000, 5);
    const int half = package.size() / 2;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray head = "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(package.size()) + "\r\n\r\n";
        if (request.method == "HEAD") {
            socket->write(head);
            socket->disconnectFromHost();
            return;
        }
        // The connection ends short of the length: every byte sent arrives
        // before the end does.
        socket->write(head + package.left(half));
        socket->disconnectFromHost();
    });
    QVERIFY(server.start());
    TestClock clock;
    QTimer time;
    // 500 clock milliseconds per 10 ms tick runs the download's clock 50 times faster than real
    // time.
    QObject::connect(&time, &QTimer::timeout, [&clock] { clock.now += 500; });
    time.start(10);
    HttpDownload download;
    download.setClock(clock.reader());
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 30000);
    QVERIFY(!download.isDownload());
    // One attempt that brought half the file, then as many in a row as may
    // bring nothing more; each later one asked to resume from the half.
    const QList<QByteArray> methods = methodsOf(server.requests());
    const QByteArray resume = "GET bytes=" + QByteArray::number(half) + "-" + QByteArray::number(package.size());
    // The count is HEAD and probe, then the first ranged GET that stored half, then
    // defaultMaxFruitlessAttempts ranged GETs that each added nothing.
    QCOMPARE(methods.size(), 2 + 1 + HttpDownload::defaultMaxFruitlessAttempts);
    // The first ranged GET starts from zero because nothing was on disk yet.
    QCOMPARE(methods.at(2), "GET bytes=0-" + QByteArray::number(package.size()));
    for (int i = 3; i < methods.size(); ++i)
        QCOMPARE(methods.at(i), resume);
    // The half already stored stays on disk when this failure ends the download.
    QCOMPARE(QFileInfo(target()).size(), qint64(half));
    const int asked = server.requests().size();
    // Nothing more, however long the download's clock runs on: past the
    // longest pause there is between attempts.
    const qint64 failedAt = clock.now;
    // retryDelayMs(defaultMaxAttempts) is used as a bound beyond the longest pause between
    // attempts. At 50 times speed, waiting for it takes little real time.
    QTRY_VERIFY(clock.now > failedAt + HttpDownload::retryDelayMs(HttpDownload::defaultMaxAttempts));
    QCOMPARE(server.requests().size(), asked);
}

void TestHttpDownload::tricklingServerEndsAttemptsAndTheDownload_data()
{
    QTest::addColumn<int>("maxAttempts");
    QTest::addColumn<qint64>("overallLimitMs");
    QTest::addColumn<QString>("message");
    // maxAttempts 3 with the default overall limit should end on the attempts message. 1000
    // attempts with a 10-minute limit should end on the time message.
    QTest::newRow("attempts in all") << 3 << qint64(HttpDownload::defaultOverallLimitMs)
                                     << QStringLiteral("下载中断次数过多，已放弃（下载速度过慢）");
    // 10 * 60 * 1000 = 600000 ms. At 20000 per 100 ms tick that is 30 ticks, about 3 s of real
    // time.
    QTest::newRow("time in all") << 1000 << qint64(10 * 60 * 1000)
                                 << QStringLiteral("下载在 10 分钟内没有完成，已放弃");
}

// One byte every 20 seconds never leaves a stall limit of 30 seconds
// without data, but it is far below the minimum rate.
void TestHttpDownload::tricklingServerEndsAttemptsAndTheDownload()
{
    QFETCH(int, maxAttempts);
    QFETCH(qint64, overallLimitMs);
    QFETCH(QString, message);
    QList<QPointer<QTcpSocket>> trickling;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: 100000\r\n";
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            ScriptedServer::respond(socket, 200, QByteArray(), QByteArray(100000, 't'));
        } else {
            // Reads the start offset from bytes=from-to: mid(6) drops "bytes=", so bytes=3-100000
            // gives 3. The Content-Length then matches the rest of the 100000 bytes.
            const int from = request.headers.value("range").mid(6).split('-').first().toInt();
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(100000 - from) + "\r\n\r\nt");
            trickling.append(socket);
        }
    });
    QVERIFY(server.start());
    TestClock clock;
    QTimer time;
    // Each tick moves the clock 20 s and sends one byte on every open ranged connection. That
    // keeps each connection under a 30 s stall limit yet far too slow.
    QObject::connect(&time, &QTimer::timeout, [&] {
        clock.now += 20000;
        for (const QPointer<QTcpSocket> &socket : qAsConst(trickling)) {
            if (socket && socket->state() == QAbstractSocket::ConnectedState)
                socket->write("t");
        }
    });
    time.start(100);
    HttpDownload download;
    download.setClock(clock.reader());
    download.setMaxAttempts(maxAttempts);
    download.setOverallLimit(overallLimitMs);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 60000);
    QCOMPARE(failed.first().first().toString(), message);
    QVERIFY(!download.isDownload());
    int ranged = 0;
    for (const QByteArray &method : methodsOf(server.requests()))
        ranged += method.startsWith("GET bytes=") ? 1 : 0;
    // Three attempts give exactly three ranged GETs. The time limit allows a loose count, because
    // ticks and attempts interleave.
    if (maxAttempts == 3)
        QCOMPARE(ranged, 3);
    else
        QVERIFY2(ranged >= 2 && ranged <= 20, qPrintable(QString::number(ranged)));
    // With one byte per tick, under 1000 bytes ever reach the file.
    QVERIFY(QFileInfo(target()).size() < 1000);
}

void TestHttpDownload::missingPackageFails()
{
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    const QString path = QStringLiteral("/files/absent.zip");
    download.startDownLoad(m_nginx.httpsUrl(path), target());
    QTRY_COMPARE(failed.size(), 1);
    // A 404 on the HEAD ends the download at once, with the status in the message and no progress.
    QCOMPARE(failed.first().first().toString(), QStringLiteral("下载失败（HTTP 404）"));
    QVERIFY(!download.isDownload());
    QVERIFY(progress.isEmpty());
    // The server notes a request in its log a moment after answering it.
    QTRY_COMPARE(m_nginx.accessLog().filter(path), QStringList({QStringLiteral("HEAD %1 404 \"-\"").arg(path)}));
}

void TestHttpDownload::redirectionsThatCannotBeFollowedFail_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    const QString refused = QStringLiteral("拒绝重定向到不安全的地址（只接受 https）：");
    QTest::newRow("six redirections") << "/hop6/" << QStringLiteral("下载地址重定向次数过多");
    QTest::newRow("https to http elsewhere")
        << "/redirect-insecure/" << refused + QStringLiteral("http://updates.example/files/") + packageName;
    QTest::newRow("to ftp") << "/redirect-ftp/" << refused + QStringLiteral("ftp://127.0.0.1/files/") + packageName;
    QTest::newRow("to file") << "/redirect-file/" << refused + QStringLiteral("file:///etc/hostname");
}

void TestHttpDownload::redirectionsThatCannotBeFollowedFail()
{
    QFETCH(QString, path);
    QFETCH(QString, message);
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(m_nginx.httpsUrl(path + packageName), target());
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), message);
    QVERIFY(!download.isDownload());
    QVERIFY(progress.isEmpty());
    QVERIFY(!QFile::exists(target()));
    // Waits past the first retry pause to show that a refused or over-long redirection is never
    // retried.
    QTest::qWait(1500);
    QCOMPARE(failed.size(), 1);
    // The redirections were asked once each and no data request was made.
    const QStringList log = m_nginx.accessLog().mid(logged);
    // No GET appears, so only HEAD requests followed the redirections. The hop6 row logs six
    // lines, the others one.
    QVERIFY(log.filter(QStringLiteral("GET ")).isEmpty());
    QVERIFY(log.filter(QStringLiteral("/files/")).isEmpty());
    QCOMPARE(log.size(), path == QLatin1String("/hop6/") ? 6 : 1);
}

void TestHttpDownload::probeFollowsItsOwnRedirections_data()
{
    QTest::addColumn<int>("hops");
    QTest::addColumn<QByteArray>("lastTarget");
    QTest::addColumn<QString>("message");
    QTest::newRow("one 307") << 1 << QByteArray() << QString();
    QTest::newRow("five") << 5 << QByteArray() << QString();
    QTest::newRow("six") << 6 << QByteArray() << QStringLiteral("下载地址重定向次数过多");
    QTest::newRow("to http elsewhere") << 1 << QByteArray("http://updates.example/p.zip")
                                       << QStringLiteral("拒绝重定向到不安全的地址（只接受 https）：http://updates.example/p.zip");
}

void TestHttpDownload::probeFollowsItsOwnRedirections()
{
    QFETCH(int, hops);
    QFETCH(QByteArray, lastTarget);
    QFETCH(QString, message);
    // The length comes straight from the address, but the data lies
    // behind redirections (a mirror that answers HEAD itself, say).
    const QByteArray package = makePackage(5000, 7);
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
            return;
        }
        // "/hop/" is five characters, so mid(5) gives the hop number; the starting /p.zip is hop
        // 0.
        const int hop = request.path == "/p.zip" ? 0 : request.path.mid(5).toInt();
        if (hop < hops) {
            // On the last hop, a non-empty lastTarget replaces the next /hop/ path with an
            // absolute address.
            const QByteArray target = hop + 1 == hops && !lastTarget.isEmpty()
                ? lastTarget
                : "/hop/" + QByteArray::number(hop + 1);
            // Only GETs are redirected; the HEAD above answers directly with the length.
            ScriptedServer::respond(socket, 307, "Location: " + target + "\r\n", QByteArray());
        } else if (request.headers.contains("range")) {
            const int from = request.headers.value("range").mid(6).split('-').first().toInt();
            ScriptedServer::respond(socket, 206, QByteArray(), package.mid(from));
        } else {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 10000);
    const QList<ScriptedRequest> requests = server.requests();
    if (message.isEmpty()) {
        QCOMPARE(failed.size(), 0);
        QCOMPARE(readFile(target()), package);
        // The ranged GET goes straight to the final hop's path, so the probe's redirections decide
        // where the data is fetched.
        QCOMPARE(requests.last().path, "/hop/" + QByteArray::number(hops));
        QCOMPARE(requests.last().headers.value("range"), "bytes=0-" + QByteArray::number(package.size()));
    } else {
        QCOMPARE(failed.size(), 1);
        QCOMPARE(failed.first().first().toString(), message);
        QVERIFY(!QFile::exists(target()));
        // The length, then each address up to the refused hop.
        QCOMPARE(requests.size(), 1 + hops);
    }
}

void TestHttpDownload::silentServerEndsTheDownload_data()
{
    QTest::addColumn<QByteArray>("silentAt");
    QTest::addColumn<QList<QByteArray>>("asked");
    // Each row leaves one request unanswered: the HEAD, the probe, or the ranged GET.
    QTest::newRow("length") << QByteArray("HEAD") << QList<QByteArray>({"HEAD"});
    QTest::newRow("probe") << QByteArray("GET") << QList<QByteArray>({"HEAD", "GET"});
    QTest::newRow("data") << QByteArray("GET bytes=0-1000")
                          << QList<QByteArray>({"HEAD", "GET", "GET bytes=0-1000", "GET bytes=0-1000"});
}

void TestHttpDownload::silentServerEndsTheDownload()
{
    QFETCH(QByteArray, silentAt);
    QFETCH(QList<QByteArray>, asked);
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        // Summarising the single request makes "GET" match only the probe, never a ranged GET.
        if (methodsOf({request}).first() == silentAt) {
            held.append(socket); // accepted, never answered
        } else if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 1000\r\n\r\n");
            socket->disconnectFromHost();
        } else {
            ScriptedServer::respond(socket, 200, QByteArray(), QByteArray(1000, 'x'));
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    // A 300 ms stall timeout with two fruitless attempts allowed. On the data row the ranged GET
    // is sent twice before the download gives up.
    download.setStallTimeout(300);
    download.setMaxFruitlessAttempts(2);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_COMPARE_WITH_TIMEOUT(failed.size(), 1, 10000);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("下载超时：服务器没有响应"));
    QVERIFY(!download.isDownload());
    const QList<ScriptedRequest> requests = server.requests();
    QCOMPARE(methodsOf(requests), asked);
    if (asked.size() == 4) // the second data request waited its pause
        QVERIFY(requests.at(3).receivedAtMs - requests.at(2).receivedAtMs >= 1000 + 300 - 100);
    // Waiting 1.5 s more shows that no request follows the failure.
    QTest::qWait(1500);
    QCOMPARE(server.requests().size(), asked.size());
    QCOMPARE(failed.size(), 1);
}

void TestHttpDownload::stalledTransferResumesWhereItStopped()
{
    // A 300000-byte package; the first ranged answer sends a third of it.
    const QByteArray package = makePackage(300000, 11);
    const int part = 100000;
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray length = "Content-Length: " + QByteArray::number(package.size()) + "\r\n";
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\n" + length + "\r\n");
            socket->disconnectFromHost();
        } else if (!request.headers.contains("range")) {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
        } else if (request.headers.value("range").startsWith("bytes=0-")) {
            // A third of the body, then nothing more on a connection that
            // stays open.
            socket->write("HTTP/1.1 206 Partial\r\nConnection: close\r\n" + length + "\r\n" + package.left(part));
            // The held socket keeps the connection open, so only the 500 ms stall timeout can end
            // the first attempt.
            held.append(socket);
        } else {
            const int from = request.headers.value("range").mid(6).split('-').first().toInt();
            ScriptedServer::respond(socket, 206, QByteArray(), package.mid(from));
        }
    });
    QVERIFY(server.start());
    HttpDownload download;
    download.setStallTimeout(500);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(server.url(QStringLiteral("/p.zip")), target());
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 10000);
    QCOMPARE(failed.size(), 0);
    QCOMPARE(readFile(target()), package);
    const QByteArray total = QByteArray::number(package.size());
    // The resumed range starts exactly at the 100000 bytes already received.
    QCOMPARE(methodsOf(server.requests()),
             QList<QByteArray>({"HEAD", "GET", "GET bytes=0-" + total,
                                "GET bytes=" + QByteArray::number(part) + "-" + total}));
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
            socket->disconnectFromHost();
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
    // The resume waits for the first retry pause of about 1 s; 900 allows 100 ms of slack.
    QVERIFY(requests.at(3).receivedAtMs - requests.at(2).receivedAtMs >= 900);
    QCOMPARE(progress.last().at(0).toLongLong(), qint64(package.size()));
}

void TestHttpDownload::deadServerIsAskedWithGrowingPauses()
{
    // Every ranged GET gets a 503, so each attempt fails at once and the pauses alone space them.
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
    // The ranged attempts fall at about 0, 1 and 3 s, so within 4 s the server sees four or five
    // requests.
    QVERIFY2(requests.size() >= 4 && requests.size() <= 5, qPrintable(QString::number(requests.size())));
    // Pauses of 1 s, then 2 s, between the ranged attempts.
    QVERIFY(requests.at(3).receivedAtMs - requests.at(2).receivedAtMs >= 900);
    if (requests.size() == 5)
        QVERIFY(requests.at(4).receivedAtMs - requests.at(3).receivedAtMs >= 1900);
    download.stopDownLoad();
    // After stopping, 300 ms lets any request already sent be recorded. The next 2.5 s, longer
    // than the 2 s pause, must bring nothing new.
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
    // Doubling from 1000 ms per failure up to a 30000 ms cap. Failure 4 gives 16000; failure 5
    // would give 32000, so it is capped at 30000.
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
    // QPointer lets the test see when the destroyed row has deleted the download.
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
        // The deferred call stops or deletes the download only after the handler returns, while
        // the probe is still waiting for an answer.
        QTimer::singleShot(0, [&download, destroy] {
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
    // After stopping during the probe, no ranged GET follows.
    QCOMPARE(methodsOf(server.requests()), QList<QByteArray>({"HEAD", "GET"}));
    QCOMPARE(progress.size(), 0);
    QVERIFY(!QFile::exists(target()));
    // In the destroyed row the QPointer is null by now, and deleting a null pointer does nothing.
    delete download.data();
}

void TestHttpDownload::unopenableTargetEndsTheDownload()
{
    // The directory does not exist, so the target file cannot be opened.
    const QString unopenable = m_dir->filePath(QStringLiteral("no-such-dir/") + packageName);
    const int logged = m_nginx.accessLog().size();
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    const QString path = QStringLiteral("/files/") + packageName;
    download.startDownLoad(m_nginx.httpsUrl(path), unopenable);
    QTRY_VERIFY_WITH_TIMEOUT(!download.isDownload(), 10000);
    QTest::qWait(1500);
    QVERIFY(progress.isEmpty());
    // The ranged GET is still sent once, with no retry and no progress after the target fails to
    // open.
    QCOMPARE(m_nginx.accessLog().mid(logged).filter(QStringLiteral("\"bytes=0-")).size(), 1);
}

void TestHttpDownload::onlyWebAddressesAreFetched_data()
{
    QTest::addColumn<QString>("url");
    QTest::newRow("file") << QStringLiteral("file:///etc/hostname");
    QTest::newRow("ftp") << QStringLiteral("ftp://127.0.0.1/p.zip");
    QTest::newRow("no host") << QStringLiteral("https:///p.zip");
    QTest::newRow("plain http elsewhere") << QStringLiteral("http://updates.example/p.zip");
    QTest::newRow("loopback look-alike") << QStringLiteral("http://127.0.0.1.example/p.zip");
}

void TestHttpDownload::onlyWebAddressesAreFetched()
{
    QFETCH(QString, url);
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(url, target());
    // isDownload is false as soon as startDownLoad returns.
    QVERIFY(!download.isDownload());
    QCOMPARE(failed.size(), 0); // told once the caller is done
    QTRY_COMPARE(failed.size(), 1);
    QCOMPARE(failed.first().first().toString(), QStringLiteral("下载地址不安全（只接受 https）：") + url);
    QVERIFY(progress.isEmpty());
    QVERIFY(!QFile::exists(target()));
}

void TestHttpDownload::untrustedServerDeliversNothing()
{
    HttpDownload download;
    QSignalSpy progress(&download, &HttpDownload::fileDownloadProgress);
    QSignalSpy failed(&download, &HttpDownload::downloadFailed);
    download.startDownLoad(m_nginx.untrustedUrl(QStringLiteral("/files/") + packageName), target());
    QTRY_COMPARE(failed.size(), 1);
    // Only the fixed prefix is checked; the rest of the text is the TLS error.
    QVERIFY(failed.first().first().toString().startsWith(QStringLiteral("下载失败：")));
    QVERIFY(!download.isDownload());
    QVERIFY(progress.isEmpty());
    QVERIFY(!QFile::exists(target()));
}

void TestHttpDownload::md5IsUpperCaseHexOfTheWholeFile_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("abc") << QByteArray("abc");
    // 3 * 1024 * 1024 + 17 = 3145745 bytes. That is odd, so it is not a multiple of any
    // power-of-two piece size a reader might use.
    QTest::newRow("larger than one read") << makePackage(3 * 1024 * 1024 + 17, 596);
}

void TestHttpDownload::md5IsUpperCaseHexOfTheWholeFile()
{
    QFETCH(QByteArray, content);
    QVERIFY(writeFile(target(), content));
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash(readFile(target()), QCryptographicHash::Md5).toHex().toUpper());
    QCOMPARE(HttpDownload::getFileMD5(target()), expected);
    // A missing file gives an empty string, not the digest of no bytes.
    QCOMPARE(HttpDownload::getFileMD5(m_dir->filePath(QStringLiteral("absent"))), QString());
}

QTEST_GUILESS_MAIN(TestHttpDownload)
#include "tst_httpdownload.moc"
