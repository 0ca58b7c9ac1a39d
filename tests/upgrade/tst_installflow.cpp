#include "installtestprogram.h"
#include "installtestzip.h"
#include "nginxserver.h"
#include "scriptedserver.h"
#include "whatsnewdlg.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

// The whole update road in a temporary program directory: the automatic
// check (nginx over verified TLS) finds an update, the dialog downloads the
// package through nginx from a server that drops the first connection
// half-way, resumes it, verifies it and starts the updater tool, which
// stops the stand-in program, installs the package and starts it again.
// The dialog runs in a copy of this test executable placed in the program
// directory, so that it finds the tool and the "update" directory there.
class TestInstallFlow : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void updateIsFoundDownloadedResumedVerifiedAndInstalled();

private:
    std::unique_ptr<QTemporaryDir> m_root;
};

namespace {

const char *const kHostArgument = "--dialog-host";
constexpr int kHostGaveUp = 3;
constexpr int kHostDialogFinished = 4;

// Clicks the dialog's positive button whenever it offers to download or to
// install; any other end of the dialog is a failure of the flow.
int hostDialog(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    WhatsNewDlg dialog(QStringLiteral("rd"), 6, QStringLiteral("device"), nullptr);
    dialog.setProgramPath(args.value(3));
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, &dialog, [&dialog] {
        auto *const button = dialog.findChild<QPushButton *>(QStringLiteral("btn_positive"));
        if (button && dialog.isVisible() && button->isVisible()
            && (dialog.mode() == WhatsNewDlg::Download || dialog.mode() == WhatsNewDlg::Install))
            button->click();
    });
    driver.start(50);
    QTimer::singleShot(60000, &app, [] { QCoreApplication::exit(kHostGaveUp); });
    QObject::connect(&dialog, &QDialog::finished, &app, [] { QCoreApplication::exit(kHostDialogFinished); });
    dialog.checkUpdate(args.value(2), false);
    return QCoreApplication::exec();
}

QByteArray noise(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : data)
        byte = static_cast<char>(generator.bounded(256));
    return data;
}

} // namespace

void TestInstallFlow::init()
{
    qRegisterMetaType<QProcess::ExitStatus>();
    m_root = std::make_unique<QTemporaryDir>();
    QVERIFY(m_root->isValid());
}

void TestInstallFlow::cleanup()
{
    InstallTestProgram::killBelow(m_root->path());
    m_root.reset();
}

void TestInstallFlow::updateIsFoundDownloadedResumedVerifiedAndInstalled()
{
    const QString programDir = m_root->filePath(QStringLiteral("program dir/"));
    const QString program = programDir + QStringLiteral("reader");
    QVERIFY(QDir().mkpath(programDir));
    QVERIFY(QFile::copy(QStringLiteral(UPGRADE_TOOL_PATH), programDir + QStringLiteral("upgrade")));
    QVERIFY(QFile::copy(QCoreApplication::applicationFilePath(), programDir + QStringLiteral("host")));

    InstallTestZip zip;
    zip.file("install_list", "version.txt\nbulk.bin\n").file("version.txt", "2").file("bulk.bin", noise(300000));
    const QByteArray package = zip.bytes();
    const QByteArray md5 = QCryptographicHash::hash(package, QCryptographicHash::Md5).toHex();

    // Answers HEAD and the plain GET in full; the first ranged GET gets a
    // third of the bytes and then loses its connection, the next one gets
    // the rest.
    int rangedGets = 0;
    qint64 firstCut = 0;
    ScriptedServer packageServer([&](const ScriptedRequest &request, QTcpSocket *socket) {
        const QByteArray range = request.headers.value("range");
        if (request.method == "HEAD") {
            socket->write("HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: "
                          + QByteArray::number(package.size()) + "\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        if (range.isEmpty()) {
            ScriptedServer::respond(socket, 200, QByteArray(), package);
            return;
        }
        const qint64 from = range.mid(6, range.indexOf('-') - 6).toLongLong();
        const QByteArray rest = package.mid(from);
        const QByteArray head = "HTTP/1.1 206 Partial\r\nConnection: close\r\nContent-Length: "
            + QByteArray::number(rest.size()) + "\r\nContent-Range: bytes " + QByteArray::number(from) + "-"
            + QByteArray::number(package.size() - 1) + "/" + QByteArray::number(package.size()) + "\r\n\r\n";
        if (++rangedGets == 1) {
            firstCut = rest.size() / 3;
            // The connection ends short of the length: every byte sent
            // arrives before the end does.
            socket->write(head + rest.left(firstCut));
            socket->disconnectFromHost();
            return;
        }
        socket->write(head + rest);
        socket->disconnectFromHost();
    });
    QVERIFY(packageServer.start());

    NginxServer nginx;
    const QString answer = QStringLiteral(
        R"({"code":0,"message":"","data":{"appId":"rd","hasUpdate":true,"latestVer":"2.0.5",)"
        R"("latestVerCode":7,"updateLog":"new","url":"$scheme://$host:$server_port/pkg/2.0.5.zip",)"
        R"("md5":"%1","size":"%2","force":false,"goWeb":false}})")
        .arg(QString::fromLatin1(md5.toUpper()))
        .arg(package.size());
    QVERIFY2(nginx.start(QStringLiteral(
                 "location = /app/update { default_type application/json; return 200 '%1'; }\n"
                 "location /pkg/ { proxy_pass http://127.0.0.1:%2; proxy_buffering off; }\n")
                             .arg(answer)
                             .arg(packageServer.serverPort())),
             qPrintable(nginx.errorString()));

    const qint64 oldPid = InstallTestProgram::start(QStringLiteral(STANDIN_PATH), program, "1");
    QVERIFY(oldPid > 0);

    QProcess host;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("READER_UPDATE_CA_FILE"), nginx.caFile());
    host.setProcessEnvironment(environment);
    host.setProcessChannelMode(QProcess::ForwardedChannels);
    QSignalSpy hostEnded(&host, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished));
    host.start(programDir + QStringLiteral("host"),
               {QString::fromLatin1(kHostArgument), nginx.httpsUrl(QStringLiteral("/app/update")), program});
    QTRY_COMPARE_WITH_TIMEOUT(hostEnded.count(), 1, 90000);
    QCOMPARE(host.exitCode(), 0);

    // The tool stopped the old program, waited for it, installed and started the new one.
    QTRY_COMPARE_WITH_TIMEOUT(InstallTestProgram::log(programDir).size(), 3, 20000);
    const QStringList log = InstallTestProgram::log(programDir);
    QCOMPARE(log.at(1), InstallTestProgram::line("exit", oldPid, "1"));
    const qint64 newPid = InstallTestProgram::pidOf(log.at(2));
    QCOMPARE(log.at(2), InstallTestProgram::line("start", newPid, "2"));
    QVERIFY(InstallTestProgram::runs(newPid));

    QFile bulk(programDir + QStringLiteral("bulk.bin"));
    QVERIFY(bulk.open(QIODevice::ReadOnly));
    QCOMPARE(bulk.readAll(), noise(300000));
    // the package goes once the tool has seen the new program run
    QTRY_COMPARE_WITH_TIMEOUT(
        QDir(programDir + QStringLiteral("update")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden),
        QStringList(), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(programDir + QStringLiteral(".install-backup")), 5000);

    // Two ranged requests: the one that was cut, then one resuming where it broke off.
    const QList<ScriptedRequest> requests = packageServer.requests();
    QStringList ranges;
    for (const ScriptedRequest &request : requests) {
        if (request.method == "GET" && request.headers.contains("range"))
            ranges << QString::fromLatin1(request.headers.value("range"));
    }
    QCOMPARE(ranges.size(), 2);
    QCOMPARE(ranges.at(0), QStringLiteral("bytes=0-%1").arg(package.size()));
    QCOMPARE(ranges.at(1), QStringLiteral("bytes=%1-%2").arg(firstCut).arg(package.size()));
}

int main(int argc, char *argv[])
{
    if (argc > 1 && qstrcmp(argv[1], kHostArgument) == 0)
        return hostDialog(argc, argv);
    QApplication app(argc, argv);
    TestInstallFlow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_installflow.moc"
