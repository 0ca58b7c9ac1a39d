#ifndef PACKAGESIGNATURE_H
#define PACKAGESIGNATURE_H

#include <QByteArray>
#include <QString>

// The signed statement published beside a package as <package>.sig: which
// program the package is for, which version it is and the SHA-256 digest
// of its bytes, signed with Ed25519. A signature over the package's bytes
// alone would let whoever runs the update service offer an older signed
// package as the newest one; the statement binds it to its version.
//
// The file is UTF-8 text of five lines, each ending in a line feed:
//
//     moyin-update-statement 1
//     app <application id>
//     version <version code, decimal>
//     sha256 <digest of the package, 64 lower-case hex digits>
//     signature <base64 of the 64-byte Ed25519 signature>
//
// The signature covers the first four lines exactly as they stand, line
// feeds included. A public key is given as PEM ("-----BEGIN PUBLIC
// KEY-----") or as the base64 text of its raw 32 bytes (or of its DER
// form); a private key for signing is PEM without passphrase.
class PackageSignature
{
public:
    enum Result {
        Valid,
        Malformed,      // not a statement of this form
        BadSignature,   // not signed by the key
        WrongProgram,   // signed, but for another program
        WrongVersion,   // signed, but for another version than announced
        WrongPackage    // signed, but the package's bytes differ
    };

    static bool isPublicKey(const QByteArray &publicKey);
    static bool isApplicationId(const QString &appId);
    // The four signed lines.
    static QByteArray statement(const QString &appId, qint64 versionCode, const QByteArray &sha256Hex);
    // Lower-case hex of the file's SHA-256 digest, read in pieces; empty
    // when it cannot be read.
    static QByteArray sha256Of(const QString &path);

    // Checks `file` (the content of a .sig file) against the key, the
    // program's own id, the version the service announced and the package.
    // `signedVersion` receives the version the statement names, if any.
    static Result verify(const QByteArray &publicKey, const QByteArray &file, const QString &appId,
                         qint64 versionCode, const QString &packagePath, qint64 *signedVersion = nullptr);
    // The whole .sig file for the package, or empty with `error` set.
    static QByteArray sign(const QByteArray &privateKeyPem, const QString &packagePath, const QString &appId,
                           qint64 versionCode, QString *error);
};

#endif
