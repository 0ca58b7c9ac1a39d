/*
 * Checks UpdateModel, the request and answer layer below the dialog. Each test hands check() a
 * RecordingCallback and watches what reaches it. Requests go either to a ScriptedServer, which
 * lets the test see the exact request or hold it unanswered, or to nginx with canned answers. The
 * model is created with new and never deleted by the tests: the QPointer checks show that it
 * deletes itself after reporting or after cancel(). Each check must end in exactly one onSuccess
 * or exactly one onFailed, or none once cancelled.
 */
#include "nginxserver.h"
#include "scriptedserver.h"
#include "tlstrust.h"
#include "updatecallback.h"
#include "updatemodel.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSysInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {

class RecordingCallback : public UpdateCallback
{
public:
    // Keeps every report in order, so a test can count them and check that only one of the two
    // lists is filled.
    void onSuccess(UpdateData data) override { m_answers.append(data); }
    void onFailed(int code, QString message) override { m_failures.append({code, message}); }

    QList<UpdateData> m_answers;
    QList<QPair<int, QString>> m_failures;
};

// Flattens every member into one string, so a single QCOMPARE shows all mismatching members at
// once; the three-string arg fills %5 to %7 in one call.
QString describe(const UpdateData &d)
{
    return QStringLiteral("appId=%1 hasUpdate=%2 latestVer=%3 latestVerCode=%4 updateLog=%5 url=%6 "
                          "md5=%7 size=%8 force=%9 silent=%10 goWeb=%11 updateTime=%12")
        .arg(d.appId)
        .arg(d.hasUpdate)
        .arg(d.latestVer)
        .arg(d.latestVerCode)
        .arg(d.updateLog, d.url, d.md5)
        .arg(d.size)
        .arg(d.force)
        .arg(d.silent)
        .arg(d.goWeb)
        .arg(d.updateTime);
}

}

class TestUpdateModel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void requestHoldsExactlyTheFiveMembers_data();
    void requestHoldsExactlyTheFiveMembers();
    void answerIsReadMemberByMember_data();
    void answerIsReadMemberByMember();
    void dataThatIsNotAnObjectIsAFailure_data();
    void dataThatIsNotAnObjectIsAFailure();
    void failuresReachTheCallback_data();
    void failuresReachTheCallback();
    void cancelledCheckReportsNothing();

private:
    NginxServer m_nginx;
};

void TestUpdateModel::initTestCase()
{
    QVERIFY2(m_nginx.startFromFile(QStringLiteral(READER_SOURCE_DIR "/tests/upgrade/nginx_answers.conf")),
             qPrintable(m_nginx.errorString()));
    qputenv(TlsTrust::extraCaVariable, m_nginx.caFile().toLocal8Bit());
}

void TestUpdateModel::requestHoldsExactlyTheFiveMembers_data()
{
    QTest::addColumn<bool>("manual");
    QTest::newRow("automatic") << false;
    QTest::newRow("manual") << true;
}

void TestUpdateModel::requestHoldsExactlyTheFiveMembers()
{
    QFETCH(bool, manual);
    // Every request gets a minimal "no update" answer, which is enough to end the check; the test
    // looks only at the recorded request.
    ScriptedServer server([](const ScriptedRequest &, QTcpSocket *socket) {
        ScriptedServer::respond(socket, 200, QByteArray(),
                                R"({"code":0,"message":"","data":{"hasUpdate":false}})");
    });
    QVERIFY(server.start());
    RecordingCallback callback;
    auto *model = new UpdateModel(nullptr);
    model->check(server.url(QStringLiteral("/app/update")), &callback, QStringLiteral("阅读器"), 6,
                 QStringLiteral("dev-1"), manual);
    QTRY_COMPARE(callback.m_answers.size(), 1);

    // Only the first request is inspected: one check sends one POST.
    const ScriptedRequest request = server.requests().first();
    QCOMPARE(request.headers.value("content-type"), QByteArray("application/json"));
    const QJsonObject body = QJsonDocument::fromJson(request.body).object();
    // Serialising the parsed object compactly must give back the body byte for byte, so the
    // request is compact JSON with nothing that parsing drops.
    QCOMPARE(request.body, QJsonDocument(body).toJson(QJsonDocument::Compact));
    QStringList keys = body.keys();
    keys.sort();
    // The sorted key list proves there are exactly these five members, none added and none
    // missing.
    QCOMPARE(keys, QStringList({"appId", "curVerCode", "devId", "manual", "osVer"}));
    QCOMPARE(body.value("appId").toString(), QStringLiteral("阅读器"));
    // The version code must be a JSON number, not a digit string.
    QVERIFY(body.value("curVerCode").isDouble());
    QCOMPARE(body.value("curVerCode").toInt(), 6);
    QCOMPARE(body.value("devId").toString(), QStringLiteral("dev-1"));
    QCOMPARE(body.value("osVer").toString(), QSysInfo::prettyProductName());
    // manual must be a JSON boolean, so both rows send true or false and never 0/1 or a string.
    QVERIFY(body.value("manual").isBool());
    QCOMPARE(body.value("manual").toBool(), manual);
}

void TestUpdateModel::answerIsReadMemberByMember_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("expected");

    // Expected results start from a default UpdateData, so every member the reader should ignore
    // must keep its default value.
    UpdateData none;
    none.appId = QStringLiteral("rd");
    QTest::newRow("no update ignores the rest") << "/noupdate" << describe(none);
    // A hasUpdate given as a string is read as false, which gives the same result as an answer
    // with no update.
    QTest::newRow("hasUpdate as string reads false") << "/hasupdate-string" << describe(none);

    UpdateData full;
    full.appId = QStringLiteral("rd");
    full.hasUpdate = true;
    full.latestVer = QStringLiteral("2.1.0");
    full.latestVerCode = 7;
    full.updateLog = QStringLiteral("新功能");
    full.url = QStringLiteral("https://x.example/r-2.1.0.zip");
    full.md5 = QStringLiteral("ABC");
    full.size = 1048576;
    full.force = full.silent = full.goWeb = true;
    full.updateTime = 1700000000000;
    QTest::newRow("update") << "/update" << describe(full);

    UpdateData strings;
    strings.appId = QStringLiteral("rd");
    strings.hasUpdate = true;
    // 123456789012 does not fit in 32 bits, so this row also checks that a digit string is read in
    // full as a number.
    strings.size = 123456789012;
    strings.updateTime = 1700000000123;
    QTest::newRow("digit strings count, other types read as defaults")
        << "/update-strings" << describe(strings);

    // Here appId too stays at its default, empty.
    UpdateData bad;
    bad.hasUpdate = true;
    QTest::newRow("strings that are not plain digits") << "/size-not-digits" << describe(bad);
}

void TestUpdateModel::answerIsReadMemberByMember()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);

    RecordingCallback callback;
    QPointer<UpdateModel> model = new UpdateModel(nullptr);
    model->check(m_nginx.httpsUrl(path), &callback, QStringLiteral("rd"), 6, QStringLiteral("d"), false);
    QTRY_COMPARE(callback.m_answers.size(), 1);
    QCOMPARE(describe(callback.m_answers.first()), expected);
    QVERIFY(callback.m_failures.isEmpty());
    // Once it has reported, the model deletes itself; QTRY waits for the deferred delete to run.
    QTRY_VERIFY(model.isNull());
}

void TestUpdateModel::dataThatIsNotAnObjectIsAFailure_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("null") << "/data-null";
    QTest::newRow("array") << "/data-array";
}

// A caller left waiting for an answer that never comes would never end.
void TestUpdateModel::dataThatIsNotAnObjectIsAFailure()
{
    QFETCH(QString, path);
    RecordingCallback callback;
    QPointer<UpdateModel> model = new UpdateModel(nullptr);
    model->check(m_nginx.httpsUrl(path), &callback, QStringLiteral("rd"), 6, QStringLiteral("d"), false);
    QTRY_COMPARE(callback.m_failures.size(), 1);
    // -1 is the code for a failure found by the client itself, as opposed to an HTTP status or a
    // service code.
    QCOMPARE(callback.m_failures.first().first, -1);
    QCOMPARE(callback.m_failures.first().second, QStringLiteral("更新服务器的回答格式不对：data 不是对象"));
    QVERIFY(callback.m_answers.isEmpty());
    QTRY_VERIFY(model.isNull());
}

void TestUpdateModel::failuresReachTheCallback_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message");
    // The service's own code and message pass through unchanged.
    QTest::newRow("service failure") << "/failed" << 1003 << QStringLiteral("设备被禁用");
    // A transport failure: a Chinese sentence, then the technical detail.
    QTest::newRow("format error") << "/array" << -1
                                  << QStringLiteral("更新服务器出错，请稍后再试。server response data format error");
    QTest::newRow("http error") << "/missing" << 404 << QStringLiteral("更新服务器出错，请稍后再试。…");
    QTest::newRow("no server") << "closed port" << 0 << QStringLiteral("无法连接更新服务器，请检查网络。…");
}

void TestUpdateModel::failuresReachTheCallback()
{
    QFETCH(QString, path);
    QFETCH(int, code);
    QFETCH(QString, message);
    QString url = m_nginx.httpsUrl(path);
    // The listener lives only inside this block; its port is free again once the block ends, so a
    // connection there is refused and reported with code 0.
    if (path == QLatin1String("closed port")) {
        // A port just given up by a listener of ours: nothing answers there.
        QTcpServer listener;
        QVERIFY(listener.listen(QHostAddress::LocalHost));
        url = QStringLiteral("https://127.0.0.1:%1/").arg(listener.serverPort());
    }
    RecordingCallback callback;
    QPointer<UpdateModel> model = new UpdateModel(nullptr);
    model->check(url, &callback, QStringLiteral("rd"), 6, QStringLiteral("d"), true);
    QTRY_COMPARE(callback.m_failures.size(), 1);
    QCOMPARE(callback.m_failures.first().first, code);
    const QString received = callback.m_failures.first().second;
    // "…" stands for the network library's own text, whatever it says.
    if (message.endsWith(QChar(0x2026))) {
        QVERIFY2(received.startsWith(message.chopped(1)), qPrintable(received));
        QVERIFY2(received.size() > message.size(), qPrintable(received));
    } else {
        QCOMPARE(received, message);
    }
    QVERIFY(callback.m_answers.isEmpty());
    QTRY_VERIFY(model.isNull());
}

void TestUpdateModel::cancelledCheckReportsNothing()
{
    // QPointer, so a socket the server closes and deletes reads as null instead of dangling.
    QList<QPointer<QTcpSocket>> waiting;
    // The server records each socket and never answers it, which keeps the check pending until the
    // test acts.
    ScriptedServer server([&waiting](const ScriptedRequest &, QTcpSocket *socket) { waiting.append(socket); });
    QVERIFY(server.start());
    RecordingCallback callback;
    QPointer<UpdateModel> model = new UpdateModel(nullptr);
    model->check(server.url(QStringLiteral("/app/update")), &callback, QStringLiteral("rd"), 6,
                 QStringLiteral("d"), true);
    QTRY_COMPARE(waiting.size(), 1);
    // Cancelled while the request is still unanswered; the model must delete itself without any
    // report.
    model->cancel();
    QTRY_VERIFY(model.isNull());
    // An answer that comes late is sent only if the socket still exists; it must not reach the
    // callback.
    if (waiting.first())
        ScriptedServer::respond(waiting.first(), 200, QByteArray(),
                                R"({"code":0,"message":"","data":{"hasUpdate":true}})");
    // The request given up, its connection ends: nothing more can come of it.
    static_cast<void>(QTest::qWaitFor(
        [&waiting] { return !waiting.first() || waiting.first()->state() == QAbstractSocket::UnconnectedState; }, 5000));
    // Queued events are flushed, so any late report would have reached the callback before the
    // lists are checked.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QVERIFY(callback.m_answers.isEmpty());
    QVERIFY(callback.m_failures.isEmpty());
}

QTEST_GUILESS_MAIN(TestUpdateModel)
#include "tst_updatemodel.moc"
