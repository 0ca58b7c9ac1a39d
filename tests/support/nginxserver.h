#ifndef NGINXSERVER_H
#define NGINXSERVER_H

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A private nginx on loopback for network tests. It gets its own prefix,
// configuration, logs and certificates in a temporary directory: a test
// authority made by openssl, a server certificate it signed (trusted when
// the test trusts caFile()), and a self-signed one nobody trusts. The same
// locations are served over plain http, over https with the trusted
// certificate and over https with the untrusted one.
class NginxServer
{
public:
    NginxServer();
    ~NginxServer();
    NginxServer(const NginxServer &) = delete;
    NginxServer &operator=(const NginxServer &) = delete;

    // `locations` is nginx configuration placed in every server block,
    // typically location blocks; the document root is wwwDir().
    bool start(const QString &locations);
    // As start(), with the locations read from a file; every "@NAME@" in it
    // is replaced by the value of NAME in `values` ("@WWW@" by wwwDir()).
    bool startFromFile(const QString &path, const QMap<QString, QString> &values = {});
    void stop();
    QString errorString() const;

    QString httpUrl(const QString &path) const;
    QString httpsUrl(const QString &path) const;
    QString untrustedUrl(const QString &path) const;
    QString caFile() const;
    QString wwwDir() const;
    // One line per finished request: method, URI, status and the Range
    // header in double quotes ("-" when absent).
    QStringList accessLog() const;

private:
    bool makeCertificates();
    bool run(const QString &program, const QStringList &arguments);
    bool waitUntilListening();

    QTemporaryDir m_dir;
    QProcess m_nginx;
    quint16 m_httpPort = 0;
    quint16 m_httpsPort = 0;
    quint16 m_untrustedPort = 0;
    QString m_error;
};

#endif
