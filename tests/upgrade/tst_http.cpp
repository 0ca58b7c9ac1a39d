/*
 * Checks the Http client against a local nginx instance and small scripted servers, covering which
 * callback fires, address security, timeouts and request headers. RecordingHttp overrides the
 * three result hooks and stores each result in order. A test polls that list until one entry
 * appears, then flushes the event queue to show that no second result follows. initTestCase starts
 * nginx once from a config file. init puts nginx's CA file in the extra-trust environment variable
 * before every test, so HTTPS to the test server verifies. isSecureWebUrl, getErrValue and getUrl
 * are called directly, with no network.
 */
#include "http.h"
#include "nginxserver.h"
#include "scriptedserver.h"
#include "tlstrust.h"
#include "weburl.h"

#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpSocket>
#include <QtTest>

namespace {

// One recorded callback. kind names the hook that fired; code, message and data keep what that
// hook was given. Parts a hook does not supply stay at a default: code 0, an empty message, a null
// JSON value.
struct Result
{
    QString kind;
    int code = 0;
    QString message;
    QJsonValue data;
};

class RecordingHttp : public Http
{
public:
    // Counts the QNetworkReply children still alive while success is reported.
    // replyLivesUntilTheResultHasReturned expects 1 here, so the reply must not be deleted before
    // this hook returns.
    void onSuccess(QJsonValue data) override
    {
        m_repliesDuringResult = findChildren<QNetworkReply *>().size();
        m_results.append({QStringLiteral("success"), 0, QString(), data});
    }
    void onFailed(int code, QString message) override
    {
        m_results.append({QStringLiteral("failed"), code, message, QJsonValue()});
    }
    void onError(int code, QString message) override
    {
        m_results.append({QStringLiteral("error"), code, message, QJsonValue()});
    }

    // Results in the order the hooks fired. Tests poll its size with QTRY_COMPARE, then check that
    // it stays at one.
    QList<Result> m_results;
    // Stays -1 until a success is recorded, so "never recorded" can be told apart from a count of
    // zero replies.
    int m_repliesDuringResult = -1;
};

// The message several rows expect for any body that is not a JSON object with a data member.
const QString formatError = QStringLiteral("server response data format error");

}

// QtTest runs these slots in declaration order. Each *_data slot supplies the rows for the slot
// with the same name minus the suffix.
class TestHttp : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void envelopeAndStatusGiveOneResult_data();
    void envelopeAndStatusGiveOneResult();
    void httpErrorStatusIsTheCode_data();
    void httpErrorStatusIsTheCode();
    void redirectionIsNotFollowed();
    void onlyVerifiedOrLoopbackAddressesAreSecure_data();
    void onlyVerifiedOrLoopbackAddressesAreSecure();
    void insecureServiceIsNeverAsked();
    void plainHttpToThisMachineIsAsked();
    void silentServiceEndsWithinTheTimeout_data();
    void silentServiceEndsWithinTheTimeout();
    void replyLivesUntilTheResultHasReturned();
    void repliesInFlightAreJudgedEachOnItsOwn();
    void untrustedCertificateIsRefused_data();
    void untrustedCertificateIsRefused();
    void testAuthorityIsTrustedOnlyWhenNamed();
    void requestsCarryTheirHeaders_data();
    void requestsCarryTheirHeaders();
    void errValueTexts_data();
    void errValueTexts();
    void urlJoinsBaseAndPath();

private:
    // One nginx instance shared by every test, started once in initTestCase.
    NginxServer m_nginx;
};

void TestHttp::initTestCase()
{
    // If nginx cannot start, the whole test case fails with nginx's own error text.
    // READER_SOURCE_DIR is joined to the path by string-literal concatenation.
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf")),
             qPrintable(m_nginx.errorString()));
}

void TestHttp::init()
{
    // Set again before each test because testAuthorityIsTrustedOnlyWhenNamed unsets it. Without
    // this line, later tests would meet an untrusted certificate.
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
}

void TestHttp::envelopeAndStatusGiveOneResult_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QByteArray>("data");

    // Expected data is written as a one-element JSON array because the test serialises r.data
    // inside such an array. An empty QByteArray in this column means the data is not checked.
    QTest::newRow("success") << "/ok" << "success" << 0 << QString() << QByteArray(R"([{"k":1}])");
    QTest::newRow("null data") << "/null" << "success" << 0 << QString() << QByteArray("[null]");
    // A non-zero service code goes to onFailed, carrying the service's own code and message.
    QTest::newRow("service failure") << "/failed" << "failed" << 1003 << QStringLiteral("设备被禁用")
                                     << QByteArray();
    // A message member that is not a string still gives failed with the code, but with an empty
    // message.
    QTest::newRow("message not a string") << "/failed-nomessage" << "failed" << 2 << QString()
                                          << QByteArray();
    // A body that is not a JSON object carrying data goes to onError, with code -1 and
    // formatError.
    QTest::newRow("array body") << "/array" << "error" << -1 << formatError << QByteArray();
    QTest::newRow("no data member") << "/nodata" << "error" << -1 << formatError << QByteArray();
    // The /codestr and /codefrac rows both expect success with their data, not a format error.
    QTest::newRow("code as string") << "/codestr" << "success" << 0 << QString()
                                    << QByteArray(R"([{"a":2}])");
    QTest::newRow("code with fraction") << "/codefrac" << "success" << 0 << QString()
                                        << QByteArray("[3]");
    QTest::newRow("not json") << "/notjson" << "error" << -1 << formatError << QByteArray();
}

void TestHttp::envelopeAndStatusGiveOneResult()
{
    QFETCH(QString, path);
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, message);
    QFETCH(QByteArray, data);

    RecordingHttp http;
    // The request body {} is the smallest JSON payload; only the reply at each path decides the
    // outcome.
    http.postJson(m_nginx.httpsUrl(path), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 1);
    // A second result would be queued behind the first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(http.m_results.size(), 1);
    const Result r = http.m_results.first();
    QCOMPARE(r.kind, kind);
    QCOMPARE(r.code, code);
    QCOMPARE(r.message, message);
    // Wrapping in QJsonArray lets null and scalar values be serialised, since a QJsonDocument
    // holds only an array or an object.
    if (!data.isEmpty())
        QCOMPARE(QJsonDocument(QJsonArray{r.data}).toJson(QJsonDocument::Compact), data);
}

void TestHttp::httpErrorStatusIsTheCode_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("status");
    QTest::newRow("404") << "/missing" << 404;
    QTest::newRow("500") << "/broken" << 500;
}

// An HTTP error status is expected as an error whose code is the status itself. Its message must
// lack the "response err:" prefix that redirectionIsNotFollowed expects for a 302.
void TestHttp::httpErrorStatusIsTheCode()
{
    QFETCH(QString, path);
    QFETCH(int, status);
    RecordingHttp http;
    http.postJson(m_nginx.httpsUrl(path), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("error"));
    QCOMPARE(http.m_results.first().code, status);
    QVERIFY(!http.m_results.first().message.isEmpty());
    QVERIFY(!http.m_results.first().message.startsWith(QStringLiteral("response err:")));
}

void TestHttp::onlyVerifiedOrLoopbackAddressesAreSecure_data()
{
    // Secure means https, or plain http whose host is a loopback address or localhost in any case,
    // with an optional trailing dot. Look-alike names, private addresses, other schemes and an
    // empty host do not count.
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("secure");
    QTest::newRow("https") << "https://updates.example/app/update" << true;
    QTest::newRow("HTTPS upper case") << "HTTPS://updates.example/p.zip" << true;
    QTest::newRow("http elsewhere") << "http://updates.example/app/update" << false;
    QTest::newRow("http to a private address") << "http://192.168.1.2/p.zip" << false;
    QTest::newRow("http to 127.0.0.1") << "http://127.0.0.1:8080/p.zip" << true;
    QTest::newRow("http to 127.9.8.7") << "http://127.9.8.7/p.zip" << true;
    QTest::newRow("http to ::1") << "http://[::1]:8080/p.zip" << true;
    QTest::newRow("http to localhost") << "http://localhost/p.zip" << true;
    QTest::newRow("http to LOCALHOST.") << "http://LOCALHOST./p.zip" << true;
    QTest::newRow("a name that starts like loopback") << "http://127.0.0.1.example/p.zip" << false;
    QTest::newRow("a name that ends in localhost") << "http://evil-localhost/p.zip" << false;
    QTest::newRow("a subdomain called localhost") << "http://localhost.example/p.zip" << false;
    QTest::newRow("ftp to loopback") << "ftp://127.0.0.1/p.zip" << false;
    QTest::newRow("file") << "file:///etc/hostname" << false;
    QTest::newRow("no host") << "https:///p.zip" << false;
}

void TestHttp::onlyVerifiedOrLoopbackAddressesAreSecure()
{
    QFETCH(QString, url);
    QFETCH(bool, secure);
    QCOMPARE(isSecureWebUrl(QUrl(url)), secure);
}

void TestHttp::insecureServiceIsNeverAsked()
{
    RecordingHttp http;
    const QString url = QStringLiteral("http://updates.example/app/update");
    http.postJson(url, QByteArray("{}"));
    // Told later, as any result, never from inside the request call.
    QCOMPARE(http.m_results.size(), 0);
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("error"));
    QCOMPARE(http.m_results.first().code, -1);
    QCOMPARE(http.m_results.first().message, QStringLiteral("更新服务地址不安全（只接受 https）：") + url);
    // No reply child means the refused request never reached the network layer.
    QCOMPARE(http.findChildren<QNetworkReply *>().size(), 0);
}

void TestHttp::plainHttpToThisMachineIsAsked()
{
    // This server writes raw HTTP/1.1 on a plain socket. Success here therefore depends on its
    // address being let through the loopback exception to the https rule.
    ScriptedServer server([](const ScriptedRequest &, QTcpSocket *socket) {
        ScriptedServer::respond(socket, 200, QByteArray(), R"({"code":0,"message":"","data":5})");
    });
    QVERIFY(server.start());
    RecordingHttp http;
    http.postJson(server.url(QStringLiteral("/app/update")), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("success"));
    QCOMPARE(http.m_results.first().data, QJsonValue(5));
}

void TestHttp::silentServiceEndsWithinTheTimeout_data()
{
    QTest::addColumn<QByteArray>("sent");
    // Two ways to fall silent: no bytes at all, or headers promising 100 bytes followed by only
    // part of the body.
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("headers, then nothing")
        << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n{\"code\":0,");
}

void TestHttp::silentServiceEndsWithinTheTimeout()
{
    QFETCH(QByteArray, sent);
    // The sockets are held so the server side stays open and only the client's timeout can end the
    // request. QPointer becomes null if a socket is deleted.
    QList<QPointer<QTcpSocket>> held;
    ScriptedServer server([&](const ScriptedRequest &, QTcpSocket *socket) {
        socket->write(sent);
        held.append(socket);
    });
    QVERIFY(server.start());
    RecordingHttp http;
    // A 500 ms timeout. The elapsed check below allows 50 ms of slack (>= 450) for timer
    // granularity.
    http.setTimeout(500);
    QElapsedTimer clock;
    clock.start();
    http.postJson(server.url(QStringLiteral("/app/update")), QByteArray("{}"));
    QTRY_COMPARE_WITH_TIMEOUT(http.m_results.size(), 1, 5000);
    QVERIFY(clock.elapsed() >= 450);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("error"));
    // A timeout is expected with code 0 and a fixed message. Format errors and refusals use -1
    // instead.
    QCOMPARE(http.m_results.first().code, 0);
    QCOMPARE(http.m_results.first().message, QStringLiteral("服务器未响应"));
    QCOMPARE(held.size(), 1);
    // The request given up, its connection ends: nothing more can come of it.
    static_cast<void>(QTest::qWaitFor(
        [&held] { return !held.first() || held.first()->state() == QAbstractSocket::UnconnectedState; }, 5000));
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QCOMPARE(http.m_results.size(), 1);
}

void TestHttp::redirectionIsNotFollowed()
{
    RecordingHttp http;
    http.postJson(m_nginx.httpsUrl(QStringLiteral("/moved")), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("error"));
    QCOMPARE(http.m_results.first().code, -1);
    // QVERIFY2 prints the actual message if the prefix check fails.
    QVERIFY2(http.m_results.first().message.startsWith(QStringLiteral("response err:302-")),
             qPrintable(http.m_results.first().message));
}

void TestHttp::replyLivesUntilTheResultHasReturned()
{
    RecordingHttp http;
    // Uses GET over nginx's plain-http address. The reply is expected to stay a child during
    // onSuccess and be gone some time after it.
    http.get(m_nginx.httpUrl(QStringLiteral("/ok")));
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_repliesDuringResult, 1);
    QTRY_COMPARE(http.findChildren<QNetworkReply *>().size(), 0);
}

void TestHttp::repliesInFlightAreJudgedEachOnItsOwn()
{
    RecordingHttp http;
    // Three requests are in flight on one Http object at once, so their results may come back in
    // any order.
    http.postJson(m_nginx.httpsUrl(QStringLiteral("/failed")), QByteArray("{}"));
    http.postJson(m_nginx.httpsUrl(QStringLiteral("/missing")), QByteArray("{}"));
    http.postJson(m_nginx.httpsUrl(QStringLiteral("/ok")), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 3);
    QStringList kinds;
    for (const Result &r : qAsConst(http.m_results))
        kinds << r.kind + QString::number(r.code);
    kinds.sort();
    QCOMPARE(kinds, QStringList({"error404", "failed1003", "success0"}));
}

void TestHttp::untrustedCertificateIsRefused_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("answer") << "/ok";
    QTest::newRow("service failure") << "/failed";
}

void TestHttp::untrustedCertificateIsRefused()
{
    QFETCH(QString, path);
    RecordingHttp http;
    // The certificate is not signed by the trusted CA. Both rows expect error code 0, so the
    // failing body's own verdict never reaches a hook.
    http.postJson(m_nginx.untrustedUrl(path), QByteArray("{}"));
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("error"));
    QCOMPARE(http.m_results.first().code, 0);
    QVERIFY(!http.m_results.first().message.isEmpty());
}

void TestHttp::testAuthorityIsTrustedOnlyWhenNamed()
{
    // Without the extra CA the same request is refused with code 0.
    qunsetenv(TlsTrust::extraCaVariable);
    RecordingHttp refused;
    refused.postJson(m_nginx.httpsUrl(QStringLiteral("/ok")), QByteArray("{}"));
    QTRY_COMPARE(refused.m_results.size(), 1);
    QCOMPARE(refused.m_results.first().kind, QStringLiteral("error"));
    QCOMPARE(refused.m_results.first().code, 0);

    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
    // A fresh Http object is made after the variable is set again, and it succeeds.
    RecordingHttp trusted;
    trusted.postJson(m_nginx.httpsUrl(QStringLiteral("/ok")), QByteArray("{}"));
    QTRY_COMPARE(trusted.m_results.size(), 1);
    QCOMPARE(trusted.m_results.first().kind, QStringLiteral("success"));
}

void TestHttp::requestsCarryTheirHeaders_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");

    QTest::newRow("postJson") << "postJson" << QByteArray("POST") << QByteArray("application/json")
                              << QByteArray(R"({"a":1})");
    // Without a type of its own a POST goes out with the network layer's default.
    QTest::newRow("post") << "post" << QByteArray("POST")
                          << QByteArray("application/x-www-form-urlencoded") << QByteArray("x=1");
    // A GET is expected to send no content type and an empty body.
    QTest::newRow("get") << "get" << QByteArray("GET") << QByteArray() << QByteArray();
}

void TestHttp::requestsCarryTheirHeaders()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);

    // The server answers every request the same way; only what it recorded is checked.
    ScriptedServer server([](const ScriptedRequest &, QTcpSocket *socket) {
        ScriptedServer::respond(socket, 200, QByteArray(), R"({"code":0,"message":"","data":1})");
    });
    QVERIFY(server.start());
    RecordingHttp http;
    const QString url = server.url(QStringLiteral("/app/update"));
    if (operation == QLatin1String("postJson"))
        http.postJson(url, body);
    else if (operation == QLatin1String("post"))
        http.post(url, body);
    else
        http.get(url);
    QTRY_COMPARE(http.m_results.size(), 1);
    QCOMPARE(http.m_results.first().kind, QStringLiteral("success"));
    // Exactly one request arrived, so nothing was sent before or after the real one.
    QCOMPARE(server.requests().size(), 1);
    const ScriptedRequest request = server.requests().first();
    QCOMPARE(request.method, method);
    QCOMPARE(request.path, QByteArray("/app/update"));
    // The header is looked up by its lower-case name.
    QCOMPARE(request.headers.value("content-type"), contentType);
    QCOMPARE(request.body, body);
}

void TestHttp::errValueTexts_data()
{
    // Codes 0 to 3 map to fixed texts; 4 and -1 lie outside and give an empty string. The text for
    // 3 is the same one silentServiceEndsWithinTheTimeout expects from onError.
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << QStringLiteral("成功");
    QTest::newRow("1") << 1 << QStringLiteral("错误");
    QTest::newRow("2") << 2 << QStringLiteral("没网");
    QTest::newRow("3") << 3 << QStringLiteral("服务器未响应");
    QTest::newRow("past the table") << 4 << QString();
    QTest::newRow("negative") << -1 << QString();
}

void TestHttp::errValueTexts()
{
    QFETCH(int, code);
    QFETCH(QString, text);
    QCOMPARE(QString::fromUtf8(getErrValue(code)), text);
}

void TestHttp::urlJoinsBaseAndPath()
{
    // A non-ASCII host must come back unchanged, not converted to punycode. An empty base yields
    // the path alone.
    QCOMPARE(getUrl("https://更新.example", "/app/update"), QStringLiteral("https://更新.example/app/update"));
    QCOMPARE(getUrl("", "/p"), QStringLiteral("/p"));
}

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication, which supplies the event loop the
// network code and QTRY macros rely on.
QTEST_GUILESS_MAIN(TestHttp)
#include "tst_http.moc"
