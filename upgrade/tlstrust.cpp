#include "tlstrust.h"

#include <QFileInfo>
#include <QNetworkRequest>
#include <QSslCertificate>
#include <QSslSocket>
#include <QtDebug>

QSslConfiguration TlsTrust::configuration()
{
    QSslConfiguration conf = QSslConfiguration::defaultConfiguration();
    conf.setPeerVerifyMode(QSslSocket::VerifyPeer);
    const QString extraCa = qEnvironmentVariable(extraCaVariable);
    if (extraCa.isEmpty())
        return conf;
    const QList<QSslCertificate> extra = QSslCertificate::fromPath(extraCa, QSsl::Pem);
    if (extra.isEmpty()) {
        qWarning() << "no certificate could be read from" << extraCa;
        return conf;
    }
    // Naming the authorities explicitly turns off Qt's on-demand loading of
    // the system store, so the system's list has to be part of the set.
    // Reading the system store is slow and its contents do not change
    // while the program runs.
    static const QList<QSslCertificate> system = QSslConfiguration::systemCaCertificates();
    conf.setCaCertificates(system + extra);
    return conf;
}

void TlsTrust::apply(QNetworkRequest &request)
{
    request.setSslConfiguration(configuration());
}
