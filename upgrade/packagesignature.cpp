#include "packagesignature.h"

#include <QFile>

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
        if (from != 0 || to < 0)
            return nullptr;
        body = trimmed.mid(begin.size(), to - begin.size());
    }
    QByteArray der;
    if (body.isEmpty() || !strictBase64(body, &der))
        return nullptr;
    Key key;
    if (!pem && der.size() == rawPublicKeySize) {
        key.reset(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
                                              reinterpret_cast<const unsigned char *>(der.constData()),
                                              size_t(der.size())));
    } else {
        const auto *p = reinterpret_cast<const unsigned char *>(der.constData());
        key.reset(d2i_PUBKEY(nullptr, &p, long(der.size())));
        if (key && p != reinterpret_cast<const unsigned char *>(der.constData()) + der.size())
            key.reset();
    }
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519)
        return nullptr;
    return key;
}

QByteArray rawSignature(const QByteArray &signature)
{
    if (signature.size() == signatureSize)
        return signature;
    QByteArray decoded;
    if (!strictBase64(signature, &decoded) || decoded.size() != signatureSize)
        return QByteArray();
    return decoded;
}

// Ed25519 signs the message in one piece: the whole package is read.
bool readPackage(const QString &path, QByteArray *bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    *bytes = file.readAll();
    return bytes->size() == file.size();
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

bool PackageSignature::verify(const QByteArray &publicKey, const QString &packagePath,
                              const QByteArray &signature)
{
    const Key key = publicKeyFrom(publicKey);
    const QByteArray raw = rawSignature(signature);
    if (!key || raw.isEmpty())
        return false;
    QByteArray package;
    if (!readPackage(packagePath, &package))
        return false;
    const Context context(EVP_MD_CTX_new());
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) == 1
        && EVP_DigestVerify(context.get(), bytesOf(raw),
                            size_t(raw.size()), bytesOf(package), size_t(package.size()))
        == 1;
}

QByteArray PackageSignature::sign(const QByteArray &privateKeyPem, const QString &packagePath,
                                  QString *error)
{
    const std::unique_ptr<BIO, BioFree> bio(BIO_new_mem_buf(privateKeyPem.constData(), privateKeyPem.size()));
    // A passphrase callback that gives none, so that an encrypted key fails
    // instead of prompting on the terminal.
    const auto noPassphrase = [](char *, int, int, void *) { return 0; };
    const Key key(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassphrase, nullptr) : nullptr);
    if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) {
        *error = QStringLiteral("not an unencrypted Ed25519 private key in PEM form");
        return QByteArray();
    }
    QByteArray package;
    if (!readPackage(packagePath, &package)) {
        *error = QStringLiteral("cannot read ") + packagePath;
        return QByteArray();
    }
    QByteArray signature(signatureSize, Qt::Uninitialized);
    size_t length = size_t(signature.size());
    const Context context(EVP_MD_CTX_new());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1
        || EVP_DigestSign(context.get(), reinterpret_cast<unsigned char *>(signature.data()), &length,
                          bytesOf(package), size_t(package.size()))
            != 1
        || length != size_t(signatureSize)) {
        *error = QStringLiteral("signing failed");
        return QByteArray();
    }
    return signature;
}
