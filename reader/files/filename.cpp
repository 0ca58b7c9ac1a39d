#include "filename.h"

namespace {

// Only bytes from 0x80 up can fail to decode, since sequenceAt always returns 1 below that, so
// kept units fall in this range.
constexpr ushort FirstKept = 0xDC80;
constexpr ushort LastKept = 0xDCFF;

bool continuation(uchar byte)
{
    return (byte & 0xC0) == 0x80;
}

// The length of the well-formed UTF-8 sequence at bytes[i] and its code
// point; 0 where none begins there (overlong forms, surrogates and code
// points past U+10FFFF are none).
int sequenceAt(const uchar *bytes, int size, int i, char32_t *code)
{
    const uchar lead = bytes[i];
    int length = 0;
    char32_t value = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *code = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (size - i < length)
        return 0;
    for (int k = 1; k < length; ++k) {
        if (!continuation(bytes[i + k]))
            return 0;
        value = value << 6 | (bytes[i + k] & 0x3F);
    }
    // E0 80 80 decodes to 0, below 0x800, so it is overlong and refused; ED A0 80 gives U+D800, a
    // surrogate, and is refused too.
    if (value < least || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *code = value;
    return length;
}

bool keptAt(const QString &text, int i)
{
    const ushort unit = text.at(i).unicode();
    if (unit < FirstKept || unit > LastKept)
        return false;
    // The second half of a pair is a character's, not a kept byte.
    return i == 0 || !text.at(i - 1).isHighSurrogate();
}

const char StoredPrefix[] = "file://";

} // namespace

QString FileName::fromEscapedUtf8(const QByteArray &bytes)
{
    const auto *b = reinterpret_cast<const uchar *>(bytes.constData());
    const int size = bytes.size();
    QString text;
    text.reserve(size);
    for (int i = 0; i < size;) {
        char32_t code = 0;
        const int length = sequenceAt(b, size, i, &code);
        if (length == 0) {
            // Only this one byte is kept and decoding resumes at the next, so a bad lead does not
            // swallow the valid bytes after it.
            text += QChar(ushort(0xDC00 + b[i]));
            ++i;
            continue;
        }
        if (QChar::requiresSurrogates(code)) {
            text += QChar(QChar::highSurrogate(code));
            text += QChar(QChar::lowSurrogate(code));
        } else {
            text += QChar(ushort(code));
        }
        i += length;
    }
    return text;
}

QByteArray FileName::escapedUtf8(const QString &path)
{
    QByteArray bytes;
    bytes.reserve(path.size() * 3);
    int from = 0;
    for (int i = 0; i < path.size(); ++i) {
        if (!keptAt(path, i))
            continue;
        // Each run between kept units is encoded as UTF-8 as a whole, so the surrogate pairs
        // inside it stay together.
        bytes += path.mid(from, i - from).toUtf8();
        bytes += char(path.at(i).unicode() - 0xDC00);
        from = i + 1;
    }
    bytes += path.mid(from).toUtf8();
    return bytes;
}

bool FileName::hasKeptBytes(const QString &path)
{
    for (int i = 0; i < path.size(); ++i) {
        if (keptAt(path, i))
            return true;
    }
    return false;
}

QString FileName::shown(const QString &path)
{
    QString text = path;
    for (int i = 0; i < text.size(); ++i) {
        if (keptAt(path, i))
            text[i] = QChar::ReplacementCharacter;
    }
    return text;
}

QString FileName::toStored(const QString &path)
{
    if (!hasKeptBytes(path))
        return path;
    // The percent encoding leaves only '/' and unreserved ASCII as they are, so the stored text is
    // plain Latin-1 that fromStored can decode back.
    return QLatin1String(StoredPrefix) + QString::fromLatin1(toBytes(path).toPercentEncoding("/"));
}

QString FileName::fromStored(const QString &stored)
{
    // A stored string without the prefix is an ordinary path kept as it was.
    if (!stored.startsWith(QLatin1String(StoredPrefix)))
        return stored;
    return fromBytes(QByteArray::fromPercentEncoding(stored.mid(int(qstrlen(StoredPrefix))).toLatin1()));
}

QString FileName::fromUrl(const QUrl &url)
{
    if (!url.isLocalFile())
        return QString();
    const QString decoded = url.toLocalFile();
    // Qt reads percent-encoded bytes that are no UTF-8 as U+FFFD; the
    // encoded path still holds them.
    if (!decoded.contains(QChar::ReplacementCharacter) || !url.host().isEmpty())
        return decoded;
    return fromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QUrl FileName::toUrl(const QString &path)
{
    if (!hasKeptBytes(path))
        return QUrl::fromLocalFile(path);
    return QUrl::fromEncoded(QByteArray(StoredPrefix) + toBytes(path).toPercentEncoding("/"));
}
