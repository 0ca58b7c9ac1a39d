#ifndef SIGNINGKEYS_H
#define SIGNINGKEYS_H

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QtDebug>

// Ed25519 keys and signatures made by openssl while a test runs, so that
// this program's signature code is checked against an independent one.
namespace SigningKeys {

inline bool openssl(const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    process.start(QStringLiteral("openssl"), arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit) {
        qWarning() << "openssl" << arguments << "did not finish";
        return false;
    }
    if (output)
        *output = process.readAllStandardOutput();
    if (process.exitCode() != 0)
        qWarning() << "openssl" << arguments << process.readAllStandardError();
    return process.exitCode() == 0;
}

// Writes `<stem>.pem` (private) and `<stem>.pub.pem` (public).
inline bool make(const QString &stem)
{
    return openssl({QStringLiteral("genpkey"), QStringLiteral("-algorithm"), QStringLiteral("ed25519"),
                    QStringLiteral("-out"), stem + QStringLiteral(".pem")})
        && openssl({QStringLiteral("pkey"), QStringLiteral("-in"), stem + QStringLiteral(".pem"),
                    QStringLiteral("-pubout"), QStringLiteral("-out"), stem + QStringLiteral(".pub.pem")});
}

// The raw 64-byte signature of `file`, or empty.
inline QByteArray sign(const QString &privateKey, const QString &file)
{
    QByteArray signature;
    if (!openssl({QStringLiteral("pkeyutl"), QStringLiteral("-sign"), QStringLiteral("-inkey"), privateKey,
                  QStringLiteral("-rawin"), QStringLiteral("-in"), file},
                 &signature))
        return QByteArray();
    return signature;
}

}

#endif
