/*
 * Runs the updater tool's "update" command as a child process and checks how it ends. The install
 * case serves a JSON answer and the package it names from an nginx server over HTTPS. It presses
 * Enter in the tool's windows with xdotool until the process ends, then reads the log beside the
 * program to see the old version leave and version 2 start. The data-driven case answers each row
 * from a ScriptedServer in this process, or holds the connection open, and checks the exit code
 * and, for the held connection, how long the tool waited. init and cleanup give every run its own
 * temporary root.
 */
#include "installtestprogram.h"
#include "installtestzip.h"
#include "nginxserver.h"
#include "scriptedserver.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QPointer>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// The updater tool's "update" command on a desktop: its hidden check finds
// an update and shows the dialog; a user presses Enter to download and
// again to install; the tool then updates the reader that lives beside it
// (a stand-in here) and starts it again.
class TestInstallUpdateCommand : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void updateCommandInstallsForTheReaderBesideIt();
    void hiddenCheckEndsTheCommand_data();
    void hiddenCheckEndsTheCommand();

private:
    // Owns the temporary root that all tools and programs write below; resetting it deletes the
    // directory with its contents.
    std::unique_ptr<QTemporaryDir> m_root;
};

void TestInstallUpdateCommand::init()
{
    // Qt Test calls init before every test function and every data row, so each run starts from an
    // empty root.
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

void TestInstallUpdateCommand::cleanup()
{
    // killBelow gets the root while it still exists; only then does reset delete the temporary
    // directory.
    InstallTestProgram::killBelow(m_root->path());
    m_root.reset();
}

void TestInstallUpdateCommand::updateCommandInstallsForTheReaderBesideIt()
{
    // The trailing slash lets file names be appended by plain concatenation, and the blank puts a
    // space in every path the tool is given.
    const QString programDir = m_root->filePath(QStringLiteral("program dir/"));
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QFile::copy(QStringLiteral(UPGRADE_TOOL_PATH), programDir + QStringLiteral("upgrade")));
    // The program is started with "1", the value its exit line is later expected to carry; its pid
    // is kept to match that line.
    const qint64 oldPid =
        InstallTestProgram::start(QStringLiteral(STANDIN_PATH), programDir + QStringLiteral("reader"), "1");
    QVERIFY(oldPid > 0);

    // The manifest install_list names version.txt, whose "2" shows up in the restarted program's
    // start line.
    const QByteArray package =
        InstallTestZip().file("install_list", "version.txt\n").file("version.txt", "2").bytes();
    // The hex MD5 of the exact bytes served below goes into the answer, so the downloaded package
    // matches it.
    const QByteArray md5 = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();
    NginxServer nginx;
    // latestVerCode 7 is above the version code "6" given to the tool. The url is built from the
    // nginx variables $scheme, $host and $server_port, which nginx fills in within the return
    // directive, so the link leads back to this server whatever port it got.
    const QString answer =
        QStringLiteral("{\"code\":0,\"message\":\"\",\"data\":{\"appId\":\"rd\",\"hasUpdate\":true,"
                       "\"latestVer\":\"2.0.5\",\"latestVerCode\":7,\"updateLog\":\"new\",\"md5\":\"%1\",\"url\":\"%2\"}}")
            .arg(QString::fromLatin1(md5), QStringLiteral("$scheme:/") + QStringLiteral("/$host:$server_port/files/2.0.5.zip"));
    // An exact location returns the answer as JSON; /files/ serves static files from wwwDir, where
    // the package is written next.
    QVERIFY2(nginx.start(QStringLiteral("location = /app/update { default_type application/json; "
                                        "return 200 '%1'; }\nlocation /files/ { }\n")
                             .arg(answer)),
             qPrintable(nginx.errorString()));
    QVERIFY(QDir().mkpath(nginx.wwwDir() + QStringLiteral("/files")));
    // The file name matches the url in the answer, so the download request finds it.
    QFile served(nginx.wwwDir() + QStringLiteral("/files/2.0.5.zip"));
    QVERIFY(served.open(QIODevice::WriteOnly));
    QCOMPARE(served.write(package), qint64(package.size()));
    served.close();

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the tool at the CA file of the nginx server's certificate, so it can verify the HTTPS
    // connection to the test server.
    environment.insert(QStringLiteral("READER_UPDATE_CA_FILE"), nginx.caFile());
    tool.setProcessEnvironment(environment);
    // The tool's output goes straight to the test's own output instead of filling pipes nobody
    // reads.
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    // The arguments are the check URL, the app id "rd" that the answer's appId also carries, the
    // version code 6 and "device".
    tool.start(programDir + QStringLiteral("upgrade"),
               {QStringLiteral("update"), nginx.httpsUrl(QStringLiteral("/app/update")), QStringLiteral("rd"),
                QStringLiteral("6"), QStringLiteral("device")});
    QVERIFY(tool.waitForStarted());

    // Enter presses the dialog's default button whenever it is shown: first
    // "下载", then "安装", which ends the command.
    for (int i = 0; i < 200 && tool.state() != QProcess::NotRunning; ++i) {
        // At most 200 rounds, each waiting up to 300 ms for the tool, so the loop gives up after
        // about a minute plus the time xdotool itself takes.
        QProcess xdotool;
        // xdotool's output is discarded, so rounds in which it finds no window leave no noise in
        // the test log.
        xdotool.setStandardOutputFile(QProcess::nullDevice());
        xdotool.setStandardErrorFile(QProcess::nullDevice());
        // search with --onlyvisible and --pid picks only the tool's shown windows; the chained
        // windowfocus and key then act on the windows found.
        xdotool.start(QStringLiteral("xdotool"),
                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                       QString::number(tool.processId()), QStringLiteral("windowfocus"), QStringLiteral("key"),
                       QStringLiteral("Return")});
        xdotool.waitForFinished();
        // The next window of the command, or its end.
        tool.waitForFinished(300);
    }
    // Either the loop saw the tool end, or five more seconds are allowed before the test fails.
    QVERIFY(tool.state() == QProcess::NotRunning || tool.waitForFinished(5000));
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), 0);

    // Three lines are expected: the old program's start, its exit and the new program's start. The
    // 20 s bound covers the tool starting it after it has ended.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(programDir).size(), 3, 20000);
    const QStringList log = InstallTestProgram::log(programDir);
    QCOMPARE(log.at(1), InstallTestProgram::line("exit", oldPid, "1"));
    // The pid is taken from the line itself, so any new pid passes while the rest must read a
    // start with version 2.
    QCOMPARE(log.at(2), InstallTestProgram::line("start", InstallTestProgram::pidOf(log.at(2)), "2"));
}

void TestInstallUpdateCommand::hiddenCheckEndsTheCommand_data()
{
    // service picks the server's behaviour: "silent" holds the connection unanswered, a value
    // starting with "http" is used as the URL itself, and anything else is answered with the row's
    // answer.
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("exitCode");
    // With hasUpdate false there is nothing to show, and the command ends with 0.
    const QByteArray upToDate = R"({"code":0,"message":"","data":{"appId":"rd","hasUpdate":false}})";
    QTest::newRow("up to date") << "up to date" << upToDate << 0;
    QTest::newRow("silent service") << "silent" << QByteArray() << 1;
    // The URL is taken as it stands, so no request reaches the test server, and the row still
    // expects exit code 1.
    QTest::newRow("plain http elsewhere") << "http://updates.example/app/update" << QByteArray() << 1;
    QTest::newRow("data an array") << "answer" << QByteArray(R"({"code":0,"message":"","data":[1]})") << 1;
    QTest::newRow("data null") << "answer" << QByteArray(R"({"code":0,"message":"","data":null})") << 1;
    // latestVerCode 1 is below the version code 6 passed to the tool, so this offer must not be
    // shown.
    QTest::newRow("an older version")
        << "answer"
        << QByteArray(R"({"code":0,"message":"","data":{"hasUpdate":true,"latestVer":"0.1","latestVerCode":1,)"
                      R"("url":"https://h.example/p.zip"}})")
        << 1;
    // 5 MB of CJK lines in an answer that would otherwise be shown: read
    // no further than the bound, it ends the check.
    QByteArray huge = R"({"code":0,"message":"","data":{"hasUpdate":true,"latestVer":"3","latestVerCode":7,)"
                      R"("url":"https://h.example/p.zip","md5":"00","updateLog":")";
    // Each line is 40 characters of three UTF-8 bytes each plus the two-byte JSON escape, 122
    // bytes in all.
    const QByteArray line = QString(40, QChar(0x4e2d)).toUtf8() + "\\n";
    // Appending 122-byte lines until 5,242,880 bytes is reached takes 42,975 lines.
    while (huge.size() < 5 * 1024 * 1024)
        huge += line;
    // The closing quote and braces make the answer complete JSON, so only its size can end the
    // check.
    QTest::newRow("answer of 5 MB") << "answer" << huge + "\"}}" << 1;
}

void TestInstallUpdateCommand::hiddenCheckEndsTheCommand()
{
    QFETCH(QString, service);
    QFETCH(QByteArray, answer);
    QFETCH(int, exitCode);
    // Sockets of the silent row are kept here unanswered; QPointer turns one deleted by the server
    // into null instead of leaving it dangling.
    QList<QPointer<QTcpSocket>> held;
    // The handler captures by reference; server is declared after held and the fetched values, so
    // it is destroyed first and never outlives them.
    ScriptedServer server([&](const ScriptedRequest &, QTcpSocket *socket) {
        if (service == QLatin1String("silent"))
            held.append(socket);
        else
            ScriptedServer::respond(socket, 200, QByteArray(), answer);
    });
    QVERIFY(server.start());
    // Rows whose service is itself a URL bypass the test server entirely.
    const QString url = service.startsWith(QLatin1String("http")) ? service : server.url(QStringLiteral("/app/update"));

    QProcess tool;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the silent service is waited for; every other row must end on
    // its own, well within the full wait for an answer.
    if (service == QLatin1String("silent"))
        environment.insert(QStringLiteral("READER_UPDATE_CHECK_TIMEOUT_MS"), QStringLiteral("1000"));
    tool.setProcessEnvironment(environment);
    tool.setProcessChannelMode(QProcess::ForwardedChannels);
    // The clock starts just before the tool, so its elapsed time covers the tool's whole run.
    QElapsedTimer clock;
    clock.start();
    tool.start(QStringLiteral(UPGRADE_TOOL_PATH),
               {QStringLiteral("update"), url, QStringLiteral("rd"), QStringLiteral("6"), QStringLiteral("device")});
    QVERIFY(tool.waitForStarted());
    // The server runs in this process: its loop has to turn while waiting.
    QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, 30000);
    QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool.exitCode(), exitCode);
    // Exactly one request arrived. At least 900 ms with a 1000 ms timeout shows the tool waited
    // for the answer rather than giving up at once, with 100 ms of slack for timers.
    if (service == QLatin1String("silent")) {
        QCOMPARE(held.size(), 1);
        QVERIFY(clock.elapsed() >= 900);
    }
}

QTEST_GUILESS_MAIN(TestInstallUpdateCommand)
#include "tst_installupdatecommand.moc"
