/*
 * Reads Ed25519 public keys, and writes and checks the signed update statement. publicKeyFrom()
 * accepts PEM with or without line breaks, the base64 of a raw 32-byte key, or base64 DER, and
 * rejects every key type but Ed25519. verify() parses the five lines strictly and checks the
 * signature over the first four. Only then does it compare program, version and package digest.
 * sign() builds the same four lines through statement() and appends the signature line.
 */
#include "packagesignature.h"

#include <QCryptographicHash>
#include <QFile>
#include <QList>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>

#include <memory>

namespace {

constexpr int rawPublicKeySize = 32;
constexpr int signatureSize = 64;

struct KeyFree
{
    void operator()(EVP_PKEY *key) const { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

struct ContextFree
{
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_MD_CTX, ContextFree>;

struct BioFree
{
    void operator()(BIO *bio) const { BIO_free(bio); }
};

// Base64 that was wrapped over lines, or carries CR LF ends, decodes the same once these
// characters are gone.
QByteArray withoutSpace(const QByteArray &text)
{
    QByteArray out;
    out.reserve(text.size());
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n')
            out.append(c);
    }
    return out;
}

bool strictBase64(const QByteArray &text, QByteArray *decoded)
{
    // With this option any stray character fails the decoding instead of being skipped.
    const auto result = QByteArray::fromBase64Encoding(withoutSpace(text),
                                                       QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return false;
    *decoded = result.decoded;
    return true;
}

Key publicKeyFrom(const QByteArray &text)
{
    const QByteArray trimmed = text.trimmed();
    QByteArray body = trimmed;
    const bool pem = trimmed.startsWith("-----BEGIN");
    if (pem) {
        // The key may arrive with its line breaks lost (a one-line build
        // setting), so the armour is taken apart here rather than by the
        // PEM reader, which needs them.
        const QByteArray begin = "-----BEGIN PUBLIC KEY-----";
        const QByteArray end = "-----END PUBLIC KEY-----";
        const int from = trimmed.indexOf(begin);
        const int to = trimmed.indexOf(end);
        // The public-key armour must open the text; another header such as a private key's is not
        // found at position 0 and fails.
        if (from != 0 || to < 0)
            return nullptr;
        // The body runs from the end of the opening line up to the closing one, line breaks or
        // none.
        body = trimmed.mid(begin.size(), to - begin.size());
    }
    QByteArray der;
    if (body.isEmpty() || !strictBase64(body, &der))
        return nullptr;
    Key key;
    // A raw key is taken only outside PEM and only at exactly 32 bytes; anything else is read as a
    // DER public-key structure.
    if (!pem && der.size() == rawPublicKeySize) {
        key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char *>(der.constData()),
                                              size_t(der.size())));
    } else {
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        key.reset(d2i_PUBKEY(nullptr, &p, long(der.size())));
        // d2i_PUBKEY advances p past what it read, so bytes left over after the structure reject
        // the key.
        if (key && p != reinterpret_cast<const unsigned char *>(der.constData()) + der.size())
            key.reset();
    }
    // A well-formed RSA or EC key still fails here.
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

const QByteArray kMagic = "moyin-update-statement 1";
constexpr int kStatementLines = 4;
constexpr int kFileLines = 5;
constexpr int kDigestHexSize = 64;

bool isLowerHex(const QByteArray &text)
{
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// "name value" with exactly that name; the value is what follows the blank.
bool field(const QByteArray &line, const char *name, QByteArray *value)
{
    const QByteArray prefix = QByteArray(name) + ' ';
    if (!line.startsWith(prefix))
        return false;
    *value = line.mid(prefix.size());
    // A line "app " with nothing after the blank is rejected.
    return !value->isEmpty();
}

bool decimal(const QByteArray &text, qint64 *value)
{
    // At most 18 digits stays below the qint64 limit of about 9.22e18, so toLongLong cannot
    // overflow; "0" passes, "007" does not.
    if (text.isEmpty() || text.size() > 18 || (text.size() > 1 && text.startsWith('0')))
        return false;
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    *value = text.toLongLong();
    return true;
}

const unsigned char *bytesOf(const QByteArray &data)
{
    return reinterpret_cast<const unsigned char *>(data.constData());
}

}

bool PackageSignature::isPublicKey(const QByteArray &publicKey)
{
    return publicKeyFrom(publicKey) != nullptr;
}

bool PackageSignature::isApplicationId(const QString &appId)
{
    if (appId.isEmpty() || appId.size() > 200)
        return false;
    for (const QChar c : appId) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QByteArray PackageSignature::statement(const QString &appId, qint64 versionCode, const QByteArray &sha256Hex)
{
    // For appId "x" and version 3 this gives "moyin-update-statement 1\napp x\nversion 3\nsha256
    // <hex>\n".
    return kMagic + '\n' + "app " + appId.toUtf8() + '\n' + "version " + QByteArray::number(versionCode) + '\n'
           + "sha256 " + sha256Hex + '\n';
}

QByteArray PackageSignature::sha256Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // addData reads the device in pieces and fails on a read error, which yields an empty result.
    if (!hash.addData(&file))
        return QByteArray();
    return hash.result().toHex();
}

PackageSignature::Result PackageSignature::verify(const QByteArray &publicKey, const QByteArray &file,
                                                  const QString &appId, qint64 versionCode,
                                                  const QString &packagePath, qint64 *signedVersion)
{
    const Key key = publicKeyFrom(publicKey);
    if (!key)
        return BadSignature;
    // Exactly five line feeds with one at the end means five lines and no trailing blank line; CR
    // LF files count as Malformed.
    if (!file.endsWith('\n') || file.count('\n') != kFileLines || file.contains('\r'))
        return Malformed;
    // The final line feed is dropped first so that split yields five parts, not a sixth empty one.
    const QList<QByteArray> lines = file.left(file.size() - 1).split('\n');
    QByteArray app, version, digest, signatureText, signature;
    qint64 signedCode = 0;
    if (lines.size() != kFileLines || lines.at(0) != kMagic || !field(lines.at(1), "app", &app)
        || !field(lines.at(2), "version", &version) || !decimal(version, &signedCode)
        || !field(lines.at(3), "sha256", &digest) || digest.size() != kDigestHexSize || !isLowerHex(digest)
        || !field(lines.at(4), "signature", &signatureText) || !strictBase64(signatureText, &signature)
        || signature.size() != signatureSize)
        return Malformed;
    int signedEnd = 0;
    // For "app x" and "version 3" the four lines take 25 + 6 + 10 + 72 = 113 bytes with their line
    // feeds; the signature is checked over the received bytes themselves, not over a rebuilt
    // statement.
    for (int i = 0; i < kStatementLines; ++i)
        signedEnd += lines.at(i).size() + 1;
    const QByteArray statementBytes = file.left(signedEnd);
    // Ed25519 takes no separate digest, so the init gets none and the check is one call over the
    // whole message.
    const Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestVerify(context.get(), bytesOf(signature), size_t(signature.size()), bytesOf(statementBytes),
                            size_t(statementBytes.size()))
            != 1)
        return BadSignature;
    // Only what the key vouches for is worth telling apart.
    if (signedVersion)
        *signedVersion = signedCode;
    // Program, then version, then package bytes: each check is reached only when the earlier ones
    // hold.
    if (QString::fromUtf8(app) != appId)
        return WrongProgram;
    if (signedCode != versionCode)
        return WrongVersion;
    // An unreadable package gives an empty digest, which never equals the 64 hex digits and so
    // reports WrongPackage.
    if (sha256Of(packagePath) != digest)
        return WrongPackage;
    return Valid;
}

QByteArray PackageSignature::sign(const QByteArray &privateKeyPem, const QString &packagePath,
                                  const QString &appId, qint64 versionCode, QString *error)
{
    // The BIO reads straight from privateKeyPem, which outlives it within this call.
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(privateKeyPem.constData(), privateKeyPem.size()));
    // A passphrase callback that gives none, so that an encrypted key fails
    // instead of prompting on the terminal.
    const auto noPassphrase = [](char *, int, int, void *) { return 0; };
    // A failed BIO or an unreadable key leaves key empty, and both cases report the same error.
    const Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("not an unencrypted Ed25519 private key in PEM form");
        return QByteArray();
    }
    if (!isApplicationId(appId)) {
        *error = QStringLiteral("the application id must be a word without blanks");
        return QByteArray();
    }
    if (versionCode < 0) {
        *error = QStringLiteral("the version code must be a whole number of 0 or more");
        return QByteArray();
    }
    const QByteArray digest = sha256Of(packagePath);
    if (digest.isEmpty()) {
        *error = QStringLiteral("cannot read ") + packagePath;
        return QByteArray();
    }
    const QByteArray text = statement(appId, versionCode, digest);
    // length goes in as the buffer size and comes back as the bytes written, which must be exactly
    // 64.
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    const Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          bytesOf(text), size_t(text.size()))
            != 1
        || length != size_t(signatureSize)) {
        *error = QStringLiteral("signing failed");
        return QByteArray();
    }
    // 64 bytes encode to 88 base64 characters, which verify() decodes back and checks for the same
    // 64-byte size.
    return text + "signature " + signature.toBase64() + '\n';
}
