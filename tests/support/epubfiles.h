/*
 * Builds EPUB test books. packageXml(), containerXml() and xhtml() produce the package document,
 * the container and the chapter documents as UTF-8 markup. simpleBook() combines them into a list
 * of file names and contents. writeZip() writes that list to disk with libarchive, putting a
 * stored mimetype entry first unless told not to.
 */
#ifndef EPUBFILES_H
#define EPUBFILES_H

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

// EPUB books made for a test from a few named files: a zip whose first
// entry is the mimetype, stored, and the rest deflated, as EPUB requires.
using EpubFiles = QList<QPair<QString, QByteArray>>;

// With mimetypeFirst false, no mimetype entry is added, so a test can build a book that lacks one.
// ok records the first failure, and no further entries are written after it.
inline bool writeZip(const QString &path, const EpubFiles &files, bool mimetypeFirst = true)
{
    archive *zip = archive_write_new();
    archive_write_set_format_zip(zip);
    const QByteArray name = QFile::encodeName(path);
    bool ok = archive_write_open_filename(zip, name.constData()) == ARCHIVE_OK;
    EpubFiles ordered;
    if (mimetypeFirst)
        ordered.append({QStringLiteral("mimetype"), QByteArray("application/epub+zip")});
    ordered += files;
    for (const auto &file : ordered) {
        if (!ok)
            break;
        // Compression is chosen per entry before its header, so any entry named mimetype is stored
        // and every other entry is deflated.
        const bool stored = file.first == QLatin1String("mimetype");
        if (stored)
            archive_write_zip_set_compression_store(zip);
        else
            archive_write_zip_set_compression_deflate(zip);
        archive_entry *entry = archive_entry_new();
        archive_entry_set_pathname_utf8(entry, file.first.toUtf8().constData());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, file.second.size());
        // A fixed modification time keeps each entry's header the same from run to run.
        archive_entry_set_mtime(entry, 315532800, 0);
        // An entry counts as written only when its header is accepted and every one of its bytes
        // is written.
        ok = archive_write_header(zip, entry) == ARCHIVE_OK
            && archive_write_data(zip, file.second.constData(), size_t(file.second.size())) == file.second.size();
        archive_entry_free(entry);
    }
    // Closing happens even after a failure, and it must also succeed for the result to be true.
    ok = archive_write_close(zip) == ARCHIVE_OK && ok;
    archive_write_free(zip);
    return ok;
}

// The default path is the one simpleBook() uses for its package document.
inline QByteArray containerXml(const QString &packagePath = QStringLiteral("OEBPS/content.opf"))
{
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">"
                          "<rootfiles><rootfile full-path=\"%1\" media-type=\"application/oebps-package+xml\"/>"
                          "</rootfiles></container>")
        .arg(packagePath)
        .toUtf8();
}

// A content document around a body given as markup.
inline QByteArray xhtml(const QString &body, const QString &head = QString())
{
    // Both markers are filled in one pass, so a % sequence inside the body is not filled in again.
    // The title text sits in the head, outside the body.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\">"
                          "<head><title>标题不算正文</title>%2</head><body>%1</body></html>")
        .arg(body, head)
        .toUtf8();
}

// A package document: manifest lines and spine lines as markup.
inline QByteArray packageXml(const QString &manifest, const QString &spine, const QString &spineAttributes = QString())
{
    // spineAttributes goes into the spine start tag as given; when it is empty the tag becomes
    // "<spine >".
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                          "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\" unique-identifier=\"id\">"
                          "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\"><dc:identifier id=\"id\">x</dc:identifier>"
                          "<dc:title>书</dc:title><dc:language>zh</dc:language></metadata>"
                          "<manifest>%1</manifest><spine %3>%2</spine></package>")
        .arg(manifest, spine, spineAttributes)
        .toUtf8();
}

// The files of a book whose chapters are the given bodies, c1.xhtml on,
// in OEBPS/ and all in the spine.
inline EpubFiles simpleBook(const QStringList &bodies, const QString &head = QString())
{
    // The container comes first, and the package document is inserted at index 1 once the chapters
    // are known. For two bodies the list is container.xml, content.opf, c1.xhtml, c2.xhtml.
    EpubFiles files{{QStringLiteral("META-INF/container.xml"), containerXml()}};
    QString manifest;
    QString spine;
    for (int i = 0; i < bodies.size(); ++i) {
        const QString id = QStringLiteral("c%1").arg(i + 1);
        // Each id also serves as the href stem; "c1.xhtml" is resolved relative to
        // OEBPS/content.opf and so names OEBPS/c1.xhtml.
        manifest += QStringLiteral("<item id=\"%1\" href=\"%1.xhtml\" media-type=\"application/xhtml+xml\"/>").arg(id);
        spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        files.append({QStringLiteral("OEBPS/%1.xhtml").arg(id), xhtml(bodies.at(i), head)});
    }
    files.insert(1, {QStringLiteral("OEBPS/content.opf"), packageXml(manifest, spine)});
    return files;
}

#endif
