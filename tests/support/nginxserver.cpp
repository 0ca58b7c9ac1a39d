#include "nginxserver.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// Listens on port 0 so the system assigns a free loopback port, then releases it when the probe
// goes out of scope; the result is 0 if listening fails.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

// %1 is the directory, %2–%4 are the plain, trusted and untrusted ports, and %5 is the caller's
// locations, repeated in each server block. master_process off and daemon off keep nginx as one
// foreground process that QProcess can wait on and terminate.
const char *const configTemplate = R"(master_process off;
daemon off;
pid %1/nginx.pid;
error_log %1/error.log;
events { worker_connections 128; }
http {
    log_format probe '$request_method $request_uri $status "$http_range"';
    access_log %1/access.log probe;
    client_body_temp_path %1/tmp;
    proxy_temp_path %1/tmp;
    fastcgi_temp_path %1/tmp;
    uwsgi_temp_path %1/tmp;
    scgi_temp_path %1/tmp;
    types { application/zip zip; text/plain txt; }
    default_type application/octet-stream;
    root %1/www;
    server {
        listen 127.0.0.1:%2;
        %5
    }
    server {
        listen 127.0.0.1:%3 ssl;
        ssl_certificate %1/server.pem;
        ssl_certificate_key %1/server.key;
        %5
    }
    server {
        listen 127.0.0.1:%4 ssl;
        ssl_certificate %1/untrusted.pem;
        ssl_certificate_key %1/untrusted.key;
        %5
    }
}
)";

}

NginxServer::NginxServer() = default;

NginxServer::~NginxServer()
{
    stop();
}

bool NginxServer::start(const QString &locations)
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("no temporary directory");
        return false;
    }
    const QString dir = m_dir.path();
    QDir(dir).mkpath(QStringLiteral("www"));
    QDir(dir).mkpath(QStringLiteral("tmp"));
    if (!makeCertificates())
        return false;

    // All three ports are chosen before nginx binds any of them.
    m_httpPort = freePort();
    m_httpsPort = freePort();
    m_untrustedPort = freePort();
    QFile conf(dir + QStringLiteral("/nginx.conf"));
    if (!conf.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = conf.errorString();
        return false;
    }
    // Each chained arg() fills the lowest remaining marker, and every %1 is filled with the
    // directory. The locations come last, so markers inside them are not filled.
    conf.write(QString::fromLatin1(configTemplate)
                   .arg(dir)
                   .arg(m_httpPort)
                   .arg(m_httpsPort)
                   .arg(m_untrustedPort)
                   .arg(locations)
                   .toUtf8());
    conf.close();

    m_nginx.setProcessChannelMode(QProcess::MergedChannels);
    // A user's search path on Debian does not name /usr/sbin, where nginx lives.
    QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"));
    // Falls back to the sbin folders; if nginx is still not found, the bare name is tried.
    if (nginx.isEmpty())
        nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
    // -p makes the directory the prefix, and -e sends even startup errors to the directory's
    // error.log.
    m_nginx.start(nginx.isEmpty() ? QStringLiteral("nginx") : nginx,
                  {QStringLiteral("-p"), dir, QStringLiteral("-c"), conf.fileName(), QStringLiteral("-e"),
                   dir + QStringLiteral("/error.log")});
    if (!m_nginx.waitForStarted(5000)) {
        m_error = QStringLiteral("nginx did not start: ") + m_nginx.errorString();
        return false;
    }
    return waitUntilListening();
}

bool NginxServer::startFromFile(const QString &path, const QMap<QString, QString> &values)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = path + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString locations = QString::fromUtf8(file.readAll());
    // @WWW@ is replaced first, then each key in the map's sorted order.
    locations.replace(QStringLiteral("@WWW@"), wwwDir());
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        locations.replace(QLatin1Char('@') + it.key() + QLatin1Char('@'), it.value());
    return start(locations);
}

void NginxServer::stop()
{
    if (m_nginx.state() == QProcess::NotRunning)
        return;
    // Same escalation as the destructor path: terminate, wait 5 s, kill, wait 2 s.
    m_nginx.terminate();
    if (!m_nginx.waitForFinished(5000)) {
        m_nginx.kill();
        m_nginx.waitForFinished(2000);
    }
}

QString NginxServer::errorString() const
{
    return m_error;
}

QString NginxServer::httpUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
}

QString NginxServer::httpsUrl(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_httpsPort).arg(path);
}

QString NginxServer::untrustedUrl(const QString &path) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(m_untrustedPort).arg(path);
}

QString NginxServer::caFile() const
{
    return m_dir.path() + QStringLiteral("/ca.pem");
}

QString NginxServer::wwwDir() const
{
    return m_dir.path() + QStringLiteral("/www");
}

QStringList NginxServer::accessLog() const
{
    QFile log(m_dir.path() + QStringLiteral("/access.log"));
    if (!log.open(QIODevice::ReadOnly))
        return {};
    // SkipEmptyParts drops the empty piece after the final newline.
    return QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool NginxServer::makeCertificates()
{
    const QString dir = m_dir.path() + QLatin1Char('/');
    QFile ext(dir + QStringLiteral("server.ext"));
    if (!ext.open(QIODevice::WriteOnly))
        return false;
    ext.write("subjectAltName=IP:127.0.0.1,DNS:localhost\n"
              "basicConstraints=critical,CA:FALSE\n"
              "extendedKeyUsage=serverAuth\n");
    ext.close();
    const QString ec = QStringLiteral("ec");
    const QString curve = QStringLiteral("ec_paramgen_curve:prime256v1");
    // Four openssl runs, each needed by the next, chained so the first failure stops the rest and
    // leaves its message in m_error. They make a self-signed authority, a server key and request,
    // the server certificate signed by that authority, and a separate self-signed certificate for
    // the untrusted port. All keys are unencrypted P-256 keys, and the certificates are valid for
    // 2 days.
    return run(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-days", "2", "-subj",
                "/CN=Reader Test Authority", "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", "-keyout", dir + "ca.key",
                "-out", dir + "ca.pem"})
        && run(QStringLiteral("openssl"),
               {"req", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-subj", "/CN=127.0.0.1",
                "-keyout", dir + "server.key", "-out", dir + "server.csr"})
        && run(QStringLiteral("openssl"),
               {"x509", "-req", "-in", dir + "server.csr", "-CA", dir + "ca.pem", "-CAkey",
                dir + "ca.key", "-CAcreateserial", "-days", "2", "-extfile", dir + "server.ext",
                "-out", dir + "server.pem"})
        && run(QStringLiteral("openssl"),
               {"req", "-x509", "-newkey", ec, "-pkeyopt", curve, "-nodes", "-days", "2", "-subj",
                "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
                "-keyout", dir + "untrusted.key", "-out", dir + "untrusted.pem"});
}

bool NginxServer::run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // Fails on a 30 s timeout, a crash or a nonzero exit code.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit
        || process.exitCode() != 0) {
        // The error holds the full command line and its merged output.
        m_error = program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(": ")
            + QString::fromLocal8Bit(process.readAll());
        return false;
    }
    return true;
}

bool NginxServer::waitUntilListening()
{
    QElapsedTimer timer;
    timer.start();
    // One 10 s budget covers all three ports, because the timer starts once.
    for (const quint16 port : {m_httpPort, m_httpsPort, m_untrustedPort}) {
        for (;;) {
            QTcpSocket socket;
            socket.connectToHost(QHostAddress::LocalHost, port);
            if (socket.waitForConnected(200))
                break;
            // Gives up as soon as nginx has exited, so a bad configuration fails fast; the message
            // carries nginx's output and its error.log.
            if (m_nginx.state() == QProcess::NotRunning || timer.elapsed() > 10000) {
                QFile log(m_dir.path() + QStringLiteral("/error.log"));
                log.open(QIODevice::ReadOnly);
                m_error = QStringLiteral("nginx is not listening: ") + QString::fromLocal8Bit(m_nginx.readAll())
                    + QString::fromLocal8Bit(log.readAll());
                return false;
            }
            QThread::msleep(20);
        }
    }
    return true;
}
