#ifndef PACKAGESIGNATURE_H
#define PACKAGESIGNATURE_H

#include <QByteArray>
#include <QString>

// Detached Ed25519 signatures over a whole package file. A public key is
// given as PEM ("-----BEGIN PUBLIC KEY-----") or as the base64 text of its
// raw 32 bytes (or of its DER form); a signature as its raw 64 bytes or as
// their base64 text. A private key for signing is PEM without passphrase.
class PackageSignature
{
public:
    static bool isPublicKey(const QByteArray &publicKey);
    static bool verify(const QByteArray &publicKey, const QString &packagePath,
                       const QByteArray &signature);
    // The raw 64 bytes, or empty with `error` set.
    static QByteArray sign(const QByteArray &privateKeyPem, const QString &packagePath,
                           QString *error);
};

#endif
