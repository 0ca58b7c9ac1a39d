/*
 * Reads an EPUB's table of contents into a flat list of title and target pairs.
 * fromNavigationDocument parses the navigation document with libxml2's forgiving HTML parser. It
 * walks the tree in document order to the first nav whose type words include toc, and takes every
 * link below it. fromNcx streams the NCX with QXmlStreamReader, reserving a slot for each navPoint
 * as it opens and filling it from the label and content inside. Both leave out entries that lack a
 * title or a target.
 */
#include "epubcontents.h"

#include "epubtext.h"

#include <QStringList>
#include <QXmlStreamReader>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <cstring>

namespace {

bool nameIs(const xmlNode *node, const char *name)
{
    return node->type == XML_ELEMENT_NODE && node->name
        && std::strcmp(reinterpret_cast<const char *>(node->name), name) == 0;
}

QString attribute(const xmlNode *node, const char *name)
{
    // xmlGetProp hands back a copy that the caller must free, so it is copied into a QString
    // before release; a missing attribute gives a null QString.
    xmlChar *value = xmlGetProp(node, reinterpret_cast<const xmlChar *>(name));
    if (!value)
        return QString();
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(value));
    xmlFree(value);
    return text;
}

// The next node in document order below top, its children first unless
// skipped.
const xmlNode *following(const xmlNode *node, const xmlNode *top, bool intoChildren = true)
{
    if (intoChildren && node->children)
        return node->children;
    // Climbs until an ancestor has a next sibling; reaching top means the subtree is done, and the
    // nullptr this returns ends the callers' loops.
    while (node && node != top && !node->next)
        node = node->parent;
    return (!node || node == top) ? nullptr : node->next;
}

QString textOf(const xmlNode *top)
{
    QString text;
    // Text nodes are joined across nested elements, so <a>Chapter <em>One</em></a> gives "Chapter
    // One" once simplified.
    for (const xmlNode *node = top->children; node; node = following(node, top)) {
        if (node->type == XML_TEXT_NODE)
            text += QString::fromUtf8(reinterpret_cast<const char *>(node->content));
    }
    return text.simplified();
}

bool isTocNav(const xmlNode *node)
{
    if (!nameIs(node, "nav"))
        return false;
    // The parser reads HTML, where the prefix stays part of the name.
    const QString type = attribute(node, "epub:type") + QLatin1Char(' ') + attribute(node, "type");
    // Either attribute may hold several words, so "toc landmarks" counts while "tocx" does not.
    return type.split(QLatin1Char(' '), Qt::SkipEmptyParts).contains(QLatin1String("toc"));
}

} // namespace

QList<EpubContents::Entry> EpubContents::fromNavigationDocument(const QByteArray &document)
{
    QList<Entry> entries;
    xmlInitParser();
    const QByteArray source = EpubText::withoutInternalSubset(document);
    const int options = HTML_PARSE_RECOVER | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET;
    htmlDocPtr doc = htmlReadMemory(source.constData(), source.size(), nullptr,
                                    EpubText::encodingOf(source).constData(), options);
    if (!doc)
        return entries;
    const xmlNode *root = xmlDocGetRootElement(doc);
    const xmlNode *nav = root;
    // The root itself is tested first; with no toc nav anywhere, nav ends null and the loop below
    // never runs.
    while (nav && !isTocNav(nav))
        nav = following(nav, root);
    for (const xmlNode *node = nav ? nav->children : nullptr; node; node = following(node, nav)) {
        if (!nameIs(node, "a"))
            continue;
        const QString target = attribute(node, "href").trimmed();
        const QString title = textOf(node);
        if (!target.isEmpty() && !title.isEmpty())
            entries.append({title, target});
    }
    xmlFreeDoc(doc);
    return entries;
}

QList<EpubContents::Entry> EpubContents::fromNcx(const QByteArray &document)
{
    QList<Entry> entries;
    // Each navPoint's entry is placed where the point opens, so that a
    // chapter comes before its sections whatever order its children take.
    QList<int> open;
    QXmlStreamReader xml(document);
    bool inLabel = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (xml.name() == QLatin1String("navPoint")) {
                // open holds the indices of the points still open, innermost last, so a label or
                // content goes to the deepest one.
                open.append(entries.size());
                entries.append(Entry());
            } else if (xml.name() == QLatin1String("navLabel")) {
                inLabel = true;
            } else if (xml.name() == QLatin1String("text") && inLabel && !open.isEmpty()) {
                Entry &entry = entries[open.last()];
                if (entry.title.isEmpty())
                    entry.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).simplified();
            } else if (xml.name() == QLatin1String("content") && !open.isEmpty()) {
                Entry &entry = entries[open.last()];
                if (entry.target.isEmpty())
                    entry.target = xml.attributes().value(QLatin1String("src")).toString().trimmed();
            }
            break;
        case QXmlStreamReader::EndElement:
            // A stray close with nothing open is ignored rather than popping an empty list.
            if (xml.name() == QLatin1String("navPoint") && !open.isEmpty())
                open.removeLast();
            else if (xml.name() == QLatin1String("navLabel"))
                inLabel = false;
            break;
        default:
            break;
        }
    }
    // A damaged NCX gives the points read before the damage.
    QList<Entry> kept;
    // Slots left without a title or a target, such as a point with no label, are dropped here.
    for (const Entry &entry : qAsConst(entries)) {
        if (!entry.title.isEmpty() && !entry.target.isEmpty())
            kept.append(entry);
    }
    return kept;
}
