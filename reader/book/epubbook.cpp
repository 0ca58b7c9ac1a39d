/*
 * Turns an EPUB into one plain-text string and a chapter list sorted by offset. read() walks the
 * archive three times: first for the container and encryption documents, then for the package
 * document the container names, then for the spine's content documents together with the
 * navigation document and NCX. Content documents are converted in spine order as they arrive, and
 * the offsets where each file and each of its ids start in the text place the contents entries.
 * Every refusal leaves m_error set and read() returning false.
 */
#include "epubbook.h"

#include "epubarchive.h"
#include "epubcontents.h"
#include "epubtext.h"
#include "textroom.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QUrl>
#include <QXmlStreamReader>

#include <algorithm>

namespace {

const QString ContainerPath = QStringLiteral("META-INF/container.xml");
const QString EncryptionPath = QStringLiteral("META-INF/encryption.xml");

struct ManifestItem
{
    QString path;
    QString mediaType;
    QString properties;
};

struct Package
{
    QHash<QString, ManifestItem> manifest;
    // Spine idrefs in reading order, linear="no" ones after the rest.
    QStringList spine;
    QString ncxId;
};

// A target as written in a document in folder base: the entry's path in
// the archive and the fragment.
QString entryPath(const QString &base, const QString &href, QString *fragment = nullptr)
{
    // The fragment is cut off before percent-decoding. For example, base "OEBPS/text" and href
    // "../img/a%20b.xhtml#p3" give "OEBPS/img/a b.xhtml" with fragment "p3".
    const int hash = href.indexOf(QLatin1Char('#'));
    if (fragment)
        *fragment = hash < 0 ? QString() : QUrl::fromPercentEncoding(href.mid(hash + 1).toUtf8());
    const QString file = QUrl::fromPercentEncoding((hash < 0 ? href : href.left(hash)).toUtf8());
    // An href that is only a fragment names no file here.
    if (file.isEmpty())
        return QString();
    QString path = QDir::cleanPath(file.startsWith(QLatin1Char('/')) || base.isEmpty() ? file
                                                                                          : base + QLatin1Char('/') + file);
    // Archive names carry no leading slash, so an absolute href is made relative to the archive
    // root.
    while (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    return path;
}

QString folderOf(const QString &path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    // A file at the root has an empty folder, which entryPath takes as no base.
    return slash < 0 ? QString() : path.left(slash);
}

QString packagePath(const QByteArray &container)
{
    QXmlStreamReader xml(container);
    QString first;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement || xml.name() != QLatin1String("rootfile"))
            continue;
        const QString path = xml.attributes().value(QLatin1String("full-path")).toString();
        const QString type = xml.attributes().value(QLatin1String("media-type")).toString();
        if (type == QLatin1String("application/oebps-package+xml") && !path.isEmpty())
            return path;
        // The fallback is the first non-empty full-path of any rootfile, used when none is typed
        // as a package document.
        if (first.isEmpty())
            first = path;
    }
    return first;
}

Package readPackage(const QByteArray &document, const QString &folder)
{
    Package package;
    QStringList later;
    QXmlStreamReader xml(document);
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes attributes = xml.attributes();
        if (xml.name() == QLatin1String("item")) {
            const QString id = attributes.value(QLatin1String("id")).toString();
            const QString href = attributes.value(QLatin1String("href")).toString();
            // The first item with an id wins; later duplicates, and items without an id or href,
            // are dropped.
            if (id.isEmpty() || href.isEmpty() || package.manifest.contains(id))
                continue;
            package.manifest.insert(id, {entryPath(folder, href), attributes.value(QLatin1String("media-type")).toString(),
                                         attributes.value(QLatin1String("properties")).toString()});
        } else if (xml.name() == QLatin1String("spine")) {
            package.ncxId = attributes.value(QLatin1String("toc")).toString();
        } else if (xml.name() == QLatin1String("itemref")) {
            const QString idref = attributes.value(QLatin1String("idref")).toString();
            // Only an exact "no", after trimming, moves an itemref behind the linear ones.
            if (attributes.value(QLatin1String("linear")).trimmed() == QLatin1String("no"))
                later.append(idref);
            else
                package.spine.append(idref);
        }
    }
    package.spine += later;
    return package;
}

bool isContentDocument(const ManifestItem &item)
{
    // An item with no media type is read as a content document rather than skipped.
    return item.mediaType.isEmpty() || item.mediaType == QLatin1String("application/xhtml+xml")
        || item.mediaType == QLatin1String("text/html") || item.mediaType == QLatin1String("application/xml")
        || item.mediaType == QLatin1String("text/x-oeb1-document");
}

// The entries that encryption.xml says are encrypted by something other
// than the font obfuscation that hides nothing of the text.
QSet<QString> encryptedEntries(const QByteArray &document)
{
    QSet<QString> entries;
    QXmlStreamReader xml(document);
    QString algorithm;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("EncryptedData")) {
            // Cleared at each EncryptedData, so a reference without a method of its own is not
            // judged by the one before it.
            algorithm.clear();
        } else if (xml.name() == QLatin1String("EncryptionMethod")) {
            algorithm = xml.attributes().value(QLatin1String("Algorithm")).toString();
        } else if (xml.name() == QLatin1String("CipherReference")) {
            if (algorithm == QLatin1String("http://www.idpf.org/2008/embedding")
                || algorithm == QLatin1String("http://ns.adobe.com/pdf/enc#RC"))
                continue;
            // URIs are resolved from the archive root, the same way the spine paths were, so the
            // two can be compared directly.
            entries.insert(entryPath(QString(), xml.attributes().value(QLatin1String("URI")).toString()));
        }
    }
    return entries;
}

} // namespace

bool EpubBook::isEpub(const QString &path)
{
    // Only the suffix is checked, without regard to case: "Book.EPUB" qualifies, and the content
    // is not looked at.
    return path.endsWith(QLatin1String(".epub"), Qt::CaseInsensitive);
}

QString EpubBook::error() const
{
    return m_error;
}

QString EpubBook::takeText()
{
    return std::move(m_text);
}

QList<Content> EpubBook::contents() const
{
    return m_contents;
}

bool EpubBook::read(const QString &path)
{
    // Reset first so that a second read on the same object does not keep the last book's text,
    // contents or error.
    m_text.clear();
    m_contents.clear();
    m_error.clear();
    EpubArchive archive(path);
    // Maps each failing status to its message and returns true, so each of the three walks ends
    // read() with one check.
    const auto refused = [this](EpubArchive::Status status) {
        switch (status) {
        case EpubArchive::Status::Ok:
            return false;
        case EpubArchive::Status::NotZip:
            m_error = tr("不是有效的 EPUB 文件（无法按 zip 读取）");
            break;
        case EpubArchive::Status::TooManyEntries:
            m_error = tr("EPUB 中的文件太多");
            break;
        case EpubArchive::Status::TooLarge:
            m_error = tr("EPUB 解压后的内容太大");
            break;
        case EpubArchive::Status::Encrypted:
            m_error = tr("此书受版权保护（DRM）");
            break;
        }
        return true;
    };

    QByteArray container;
    QByteArray encryption;
    const EpubArchive::Status first = archive.read(
        [](const QString &name) { return name == ContainerPath || name == EncryptionPath; },
        [&](const QString &name, QByteArray &bytes) {
            (name == ContainerPath ? container : encryption) = std::move(bytes);
            return true;
        });
    if (refused(first))
        return false;
    const QString packageFile = entryPath(QString(), packagePath(container));
    // A container without a rootfile path gets the same error as a missing container.
    if (container.isEmpty() || packageFile.isEmpty()) {
        m_error = tr("不是有效的 EPUB 文件（缺少 META-INF/container.xml）");
        return false;
    }

    QByteArray packageDocument;
    bool packageFound = false;
    const EpubArchive::Status second = archive.read([&](const QString &name) { return name == packageFile; },
                                                    [&](const QString &, QByteArray &bytes) {
                                                        packageDocument = std::move(bytes);
                                                        packageFound = true;
                                                        // Returning false stops the walk at the package
                                                        // document.
                                                        return false;
                                                    });
    if (refused(second))
        return false;
    if (!packageFound) {
        m_error = tr("EPUB 缺少包文件 %1").arg(packageFile);
        return false;
    }
    const Package package = readPackage(packageDocument, folderOf(packageFile));
    // The package document is released before the content is read.
    packageDocument.clear();

    // The content documents in reading order, each once.
    QStringList order;
    for (const QString &id : package.spine) {
        const auto item = package.manifest.constFind(id);
        // Idrefs missing from the manifest and items that are not content documents are skipped. A
        // file listed twice is read once, at its first place.
        if (item != package.manifest.cend() && isContentDocument(*item) && !order.contains(item->path))
            order.append(item->path);
    }
    if (order.isEmpty()) {
        m_error = tr("EPUB 的目录顺序（spine）中没有可读的章节");
        return false;
    }
    const QSet<QString> encrypted = encryptedEntries(encryption);
    for (const QString &file : qAsConst(order)) {
        // Only spine files are checked, so other encrypted entries, such as fonts, do not refuse
        // the book.
        if (encrypted.contains(file)) {
            m_error = tr("此书受版权保护（DRM）");
            return false;
        }
    }

    QString navigationFile;
    QString ncxFile;
    for (const ManifestItem &item : package.manifest) {
        // If several items are marked nav, the one QHash happens to visit last is used.
        if (item.properties.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("nav")))
            navigationFile = item.path;
    }
    if (package.manifest.contains(package.ncxId))
        ncxFile = package.manifest.value(package.ncxId).path;
    for (const ManifestItem &item : package.manifest) {
        // The spine's toc attribute comes first; otherwise the first NCX-typed item this loop
        // meets is used.
        if (ncxFile.isEmpty() && item.mediaType == QLatin1String("application/x-dtbncx+xml"))
            ncxFile = item.path;
    }

    // The text is shorter than its markup is large, often by half: room
    // for that much is set aside once, and the pages not written to cost
    // nothing; trimming the text at the end hands them back without a copy.
    // Unlike a text book's exact room, this guess is not advised for large
    // pages: the last one would be filled whole as the text reaches it, up
    // to 2 MiB more at the peak for a text of a few megabytes.
    const QHash<QString, qint64> sizes = archive.declaredSizes();
    qint64 room = 0;
    // Files without a declared size add nothing, and the total is capped at TextRoom::MaxUnits.
    for (const QString &file : qAsConst(order))
        room += sizes.value(file);
    if (room > 0)
        m_text.reserve(int(std::min(room, TextRoom::MaxUnits)));

    // Content documents are turned into text as they come out of the
    // archive, in the spine's order; one met before its turn waits, so
    // that a book stored in reading order never holds more than one.
    const QSet<QString> wanted(order.cbegin(), order.cend());
    // Holds documents that came out of the archive before their turn.
    QHash<QString, QByteArray> waiting;
    QHash<QString, int> fileStart;
    QHash<QString, QHash<QString, int>> anchors;
    QByteArray navigation;
    QByteArray ncx;
    int next = 0;
    bool full = false;
    const auto convert = [&](const QString &file, const QByteArray &bytes) {
        QHash<QString, int> ids;
        // append returns false once the text would pass MaxUnits. fileStart takes the offset ids
        // holds under an empty id, or 0 when there is none.
        if (!EpubText::append(bytes, &m_text, &ids, TextRoom::MaxUnits))
            full = true;
        fileStart.insert(file, ids.value(QString()));
        anchors.insert(file, std::move(ids));
    };
    const EpubArchive::Status third = archive.read(
        [&](const QString &name) { return wanted.contains(name) || name == navigationFile || name == ncxFile; },
        [&](const QString &name, QByteArray &bytes) {
            if (name == navigationFile)
                navigation = bytes;
            if (name == ncxFile)
                ncx = bytes;
            if (!wanted.contains(name))
                return true;
            waiting.insert(name, std::move(bytes));
            // Drains in spine order while the next file is at hand. For example, with order a, b,
            // c arriving as c, a, b: c waits, a is converted on its arrival, and b's arrival
            // converts b and then c.
            while (next < order.size() && waiting.contains(order.at(next)) && !full) {
                convert(order.at(next), waiting.take(order.at(next)));
                ++next;
            }
            // Once the text is full, returning false ends the walk.
            return !full;
        });
    if (refused(third))
        return false;
    // What is left waits for a file that is missing: the rest is read
    // without it.
    for (; next < order.size() && !full; ++next) {
        // A missing or damaged file never arrives, so the drain above stops at it; this pass skips
        // each gap and converts the rest in order.
        if (waiting.contains(order.at(next)))
            convert(order.at(next), waiting.take(order.at(next)));
    }
    if (full) {
        m_error = tr("文件太大");
        // Cleared so that no partial book is left behind to be taken.
        m_text.clear();
        return false;
    }
    if (m_text.isEmpty()) {
        // An empty fileStart means not one content document was converted; otherwise the files
        // were there but held no text.
        m_error = fileStart.isEmpty() ? tr("EPUB 中的章节文件都不存在") : tr("书中没有文字");
        return false;
    }
    // Gives back the room reserved beyond the text's actual length.
    m_text.squeeze();

    // The contents: the navigation document's, else the NCX's, each entry
    // where its target begins in the text.
    const bool fromNavigation = !navigation.isEmpty();
    // The NCX may be empty too, which gives no entries.
    const QList<EpubContents::Entry> entries = fromNavigation ? EpubContents::fromNavigationDocument(navigation)
                                                              : EpubContents::fromNcx(ncx);
    // Targets are resolved from the folder of the document that lists them.
    const QString base = folderOf(fromNavigation ? navigationFile : ncxFile);
    for (const EpubContents::Entry &entry : entries) {
        QString fragment;
        const QString file = entryPath(base, entry.target, &fragment);
        const auto ids = anchors.constFind(file);
        // Entries that point to files never converted are dropped.
        if (ids == anchors.cend())
            continue;
        Content content;
        content.title = entry.title;
        // Uses the fragment's offset if known, else the file's start. The value is clamped to the
        // last index because a file that adds no text at the end starts at the text's size; the
        // text is known not to be empty here.
        content.offset = std::min(int(m_text.size()) - 1, ids->value(fragment, fileStart.value(file)));
        content.valid = true;
        m_contents.append(content);
    }
    // The chapter list is searched by offset: a contents out of text order
    // is put into it.
    std::stable_sort(m_contents.begin(), m_contents.end(),
                     [](const Content &a, const Content &b) { return a.offset < b.offset; });
    return true;
}
