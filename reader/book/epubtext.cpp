#include "epubtext.h"

#include <QVector>

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <mutex>

namespace {

const QChar Indent[] = {QChar(0x3000), QChar(0x3000)};
constexpr int IndentLength = 2;
// Cells of a table row stand apart by one ideographic space.
const QChar CellSeparator(0x3000);

enum class Kind { Paragraph, Heading, Pre };

bool isHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// Leading blanks of a paragraph give way to its own indent: books that
// indent by hand (ideographic or no-break spaces) are indented once.
bool isIndentBlank(QChar c)
{
    return isHtmlSpace(c) || c == QChar(0x3000) || c == QChar(0x00A0);
}

// Element and attribute names as the parsers give them: lower case from
// the HTML parser, as written (XHTML's lower case) from the XML one.
using Name = const xmlChar *;
using Attributes = const xmlChar **;

bool nameIs(Name name, const char *wanted)
{
    return name && std::strcmp(reinterpret_cast<const char *>(name), wanted) == 0;
}

bool nameIn(Name name, std::initializer_list<const char *> names)
{
    for (const char *wanted : names) {
        if (nameIs(name, wanted))
            return true;
    }
    return false;
}

// Looked up for every element twice: a sorted table searched by halves.
template <std::size_t N>
bool nameAmong(Name name, const std::array<const char *, N> &sorted)
{
    if (!name)
        return false;
    const auto found = std::lower_bound(sorted.cbegin(), sorted.cend(), reinterpret_cast<const char *>(name),
                                        [](const char *a, const char *b) { return std::strcmp(a, b) < 0; });
    return found != sorted.cend() && std::strcmp(*found, reinterpret_cast<const char *>(name)) == 0;
}

constexpr std::array<const char *, 48> BlockElements = {
    "address", "article", "aside", "blockquote", "body", "caption", "center", "dd", "details", "dialog",
    "dir", "div", "dl", "dt", "fieldset", "figcaption", "figure", "footer", "form", "h1",
    "h2", "h3", "h4", "h5", "h6", "header", "hgroup", "hr", "html", "legend",
    "li", "listing", "main", "menu", "nav", "ol", "p", "plaintext", "pre", "section",
    "summary", "table", "tbody", "tfoot", "thead", "tr", "ul", "xmp"};

// What is never shown as text: the head, scripts and styles, ruby's
// annotations (only the base text is read), drawings.
constexpr std::array<const char *, 23> SkippedElements = {
    "area", "audio", "button", "canvas", "embed", "head", "iframe", "input", "map", "math", "noscript", "object",
    "rp", "rt", "rtc", "script", "select", "style", "svg", "template", "textarea", "title", "video"};

constexpr bool before(const char *a, const char *b)
{
    while (*a && *a == *b) {
        ++a;
        ++b;
    }
    return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b);
}

template <std::size_t N>
constexpr bool isSorted(const std::array<const char *, N> &names)
{
    for (std::size_t i = 1; i < N; ++i) {
        if (!before(names[i - 1], names[i]))
            return false;
    }
    return true;
}

static_assert(isSorted(BlockElements) && isSorted(SkippedElements), "the name tables are searched by halves");

bool isBlock(Name name)
{
    return nameAmong(name, BlockElements);
}

bool isHeading(Name name)
{
    return nameIn(name, {"h1", "h2", "h3", "h4", "h5", "h6"});
}

// An attribute's value; a present attribute without one (HTML's <p
// hidden>) gives an empty string that is not null.
QString attribute(Attributes attributes, const char *name)
{
    for (Attributes at = attributes; at && at[0]; at += 2) {
        if (nameIs(at[0], name))
            return at[1] ? QString::fromUtf8(reinterpret_cast<const char *>(at[1])) : QString(QLatin1String(""));
    }
    return QString();
}

bool isHidden(Attributes attributes)
{
    if (!attribute(attributes, "hidden").isNull())
        return true;
    QString style = attribute(attributes, "style");
    if (style.isEmpty())
        return false;
    style.remove(QLatin1Char(' ')).remove(QLatin1Char('\t')).remove(QLatin1Char('\n'));
    style = style.toLower();
    return style.contains(QLatin1String("display:none")) || style.contains(QLatin1String("visibility:hidden"));
}

// Skipped too: what the page hides.
bool isSkipped(Name name, Attributes attributes)
{
    return nameAmong(name, SkippedElements) || isHidden(attributes);
}

// An alt text is read when it is words, not a file name or a blank.
QString altWords(Attributes attributes)
{
    const QString alt = attribute(attributes, "alt").simplified();
    static const char *const imageSuffixes[] = {".jpg", ".jpeg", ".png", ".gif", ".svg", ".webp", ".bmp", ".tif", ".tiff"};
    const bool fileName = std::any_of(std::begin(imageSuffixes), std::end(imageSuffixes), [&alt](const char *suffix) {
        return alt.endsWith(QLatin1String(suffix), Qt::CaseInsensitive);
    });
    bool words = false;
    for (const QChar c : alt) {
        if (c.isLetter()) {
            words = true;
            break;
        }
    }
    return words && !fileName ? alt : QString();
}

class Writer
{
public:
    Writer(QString *text, QHash<QString, int> *anchors, qint64 maxUnits)
        : m_text(text)
        , m_anchors(anchors)
        , m_maxUnits(maxUnits)
    {
        mark(QString());
    }

    bool full() const { return m_full; }

    void enterBlock(Kind kind)
    {
        endLine();
        m_kinds.append(kind);
        m_firstInPre = kind == Kind::Pre;
    }

    void leaveBlock()
    {
        endLine();
        if (!m_kinds.isEmpty())
            m_kinds.removeLast();
    }

    void lineBreak()
    {
        if (kind() == Kind::Pre)
            emitLine(true);
        else
            endLine();
    }

    void rule()
    {
        endLine();
        write(QStringLiteral("\n"));
    }

    void cell()
    {
        if (!m_line.isEmpty()) {
            m_spacePending = true;
            m_cellPending = true;
        }
    }

    // Where an element with an id starts: the next character shown.
    void mark(const QString &id)
    {
        int at = m_line.size();
        if ((m_spacePending || m_cellPending) && !m_line.isEmpty())
            ++at;
        m_pending.append({id, at});
    }

    void characters(const QString &chunk)
    {
        if (kind() == Kind::Pre) {
            preformatted(chunk);
            return;
        }
        for (const QChar c : chunk) {
            if (isHtmlSpace(c)) {
                m_spacePending = true;
                continue;
            }
            if (m_spacePending && !m_line.isEmpty())
                m_line += m_cellPending ? CellSeparator : QLatin1Char(' ');
            m_spacePending = false;
            m_cellPending = false;
            m_line += c == QChar(0x00A0) && !m_line.isEmpty() ? QChar(QLatin1Char(' ')) : c;
        }
    }

    void finish()
    {
        endLine();
        for (const Anchor &anchor : qAsConst(m_pending))
            m_anchors->insert(anchor.id, m_text->size());
        m_pending.clear();
    }

private:
    struct Anchor
    {
        QString id;
        int at;
    };

    Kind kind() const { return m_kinds.isEmpty() ? Kind::Paragraph : m_kinds.last(); }

    void preformatted(const QString &chunk)
    {
        for (const QChar c : chunk) {
            if (c == QLatin1Char('\r'))
                continue;
            if (c == QLatin1Char('\n')) {
                // The line feed just after <pre> is not part of its text.
                if (!m_firstInPre)
                    emitLine(true);
                m_firstInPre = false;
                continue;
            }
            m_firstInPre = false;
            m_line += c;
        }
    }

    void endLine() { emitLine(false); }

    // Writes the line held: trimmed and indented as its block wants, or as
    // it is in pre (where an empty line is a line too).
    void emitLine(bool keepEmpty)
    {
        m_spacePending = false;
        m_cellPending = false;
        const bool pre = kind() == Kind::Pre;
        int start = 0;
        int end = m_line.size();
        if (!pre) {
            while (start < end && isIndentBlank(m_line.at(start)))
                ++start;
            while (end > start && isIndentBlank(m_line.at(end - 1)))
                --end;
        }
        if (start == end && !(pre && keepEmpty)) {
            m_line.clear();
            for (Anchor &anchor : m_pending)
                anchor.at = 0;
            return;
        }
        const int indent = (pre || kind() == Kind::Heading || start == end) ? 0 : IndentLength;
        const int base = m_text->size() + indent;
        const int length = end - start;
        QVector<Anchor> later;
        for (const Anchor &anchor : qAsConst(m_pending)) {
            const int at = std::max(0, anchor.at - start);
            if (at < length || (length == 0 && at == 0))
                m_anchors->insert(anchor.id, base + at);
            else
                later.append({anchor.id, 0});
        }
        m_pending = later;
        if (m_text->size() + indent + length + 1 > m_maxUnits) {
            m_full = true;
            m_line.clear();
            return;
        }
        if (indent)
            m_text->append(Indent, IndentLength);
        m_text->append(m_line.constData() + start, length);
        m_text->append(QLatin1Char('\n'));
        m_line.clear();
    }

    void write(const QString &s)
    {
        if (m_text->size() + s.size() > m_maxUnits) {
            m_full = true;
            return;
        }
        m_text->append(s);
    }

    QString *m_text;
    QHash<QString, int> *m_anchors;
    qint64 m_maxUnits;
    QString m_line;
    QVector<Kind> m_kinds;
    QVector<Anchor> m_pending;
    bool m_spacePending = false;
    bool m_cellPending = false;
    bool m_firstInPre = false;
    bool m_full = false;
};

Kind blockKind(Name name)
{
    if (nameIn(name, {"pre", "listing", "plaintext", "xmp"}))
        return Kind::Pre;
    return isHeading(name) ? Kind::Heading : Kind::Paragraph;
}

// What the parsers report, turned into lines. Both parsers call the same
// handlers, the XML one with the document's own names, the HTML one after
// mending what is malformed.
struct Reading
{
    Writer *writer;
    // Inside a skipped element: how deep.
    int skipped = 0;
};

Reading &readingOf(void *context)
{
    return *static_cast<Reading *>(context);
}

void startElement(void *context, Name name, Attributes attributes)
{
    Reading &reading = readingOf(context);
    if (reading.skipped > 0 || isSkipped(name, attributes)) {
        ++reading.skipped;
        return;
    }
    Writer &writer = *reading.writer;
    QString id = attribute(attributes, "id");
    if (id.isEmpty() && nameIs(name, "a"))
        id = attribute(attributes, "name");
    if (!id.isEmpty())
        writer.mark(id);
    if (nameIs(name, "br"))
        writer.lineBreak();
    else if (nameIs(name, "hr"))
        writer.rule();
    else if (nameIs(name, "img"))
        writer.characters(altWords(attributes));
    else if (nameIn(name, {"td", "th"}))
        writer.cell();
    else if (isBlock(name))
        writer.enterBlock(blockKind(name));
}

void endElement(void *context, Name name)
{
    Reading &reading = readingOf(context);
    if (reading.skipped > 0) {
        --reading.skipped;
        return;
    }
    if (isBlock(name) && !nameIs(name, "hr"))
        reading.writer->leaveBlock();
    else if (nameIn(name, {"td", "th"}))
        reading.writer->cell();
}

void characters(void *context, const xmlChar *chunk, int length)
{
    Reading &reading = readingOf(context);
    if (reading.skipped == 0 && !reading.writer->full())
        reading.writer->characters(QString::fromUtf8(reinterpret_cast<const char *>(chunk), length));
}

// An entity the XML parser does not know, as in XHTML that names the
// XHTML DTD without its being read: HTML's entities are the ones meant.
void reference(void *context, Name name)
{
    Reading &reading = readingOf(context);
    if (reading.skipped > 0 || reading.writer->full())
        return;
    const htmlEntityDesc *entity = htmlEntityLookup(name);
    const QString written = QString::fromUtf8(reinterpret_cast<const char *>(name));
    if (!entity) {
        reading.writer->characters(QLatin1Char('&') + written + QLatin1Char(';'));
    } else if (QChar::requiresSurrogates(entity->value)) {
        const QChar pair[] = {QChar(QChar::highSurrogate(entity->value)), QChar(QChar::lowSurrogate(entity->value))};
        reading.writer->characters(QString(pair, 2));
    } else {
        reading.writer->characters(QString(QChar(ushort(entity->value))));
    }
}

xmlSAXHandler handlers()
{
    xmlSAXHandler handler;
    std::memset(&handler, 0, sizeof handler);
    handler.startElement = startElement;
    handler.endElement = endElement;
    handler.characters = characters;
    handler.ignorableWhitespace = characters;
    handler.cdataBlock = characters;
    handler.reference = reference;
    return handler;
}

void initialiseOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

} // namespace

QByteArray EpubText::encodingOf(const QByteArray &document)
{
    if (document.startsWith("\xFF\xFE"))
        return "UTF-16LE";
    if (document.startsWith("\xFE\xFF"))
        return "UTF-16BE";
    if (document.startsWith("\xEF\xBB\xBF") || !document.startsWith("<?xml"))
        return "UTF-8";
    // encoding = "name" or 'name' inside the declaration. Read by hand: a
    // regular expression here would bring in its compiler for one line.
    const int end = document.indexOf("?>");
    const QByteArray declaration = document.left(end < 0 ? 200 : end);
    const auto skipSpace = [&declaration](int at) {
        while (at < declaration.size() && QChar::isSpace(uchar(declaration.at(at))))
            ++at;
        return at;
    };
    for (int at = declaration.indexOf("encoding"); at >= 0; at = declaration.indexOf("encoding", at + 1)) {
        int i = skipSpace(at + 8);
        if (i >= declaration.size() || declaration.at(i) != '=')
            continue;
        i = skipSpace(i + 1);
        if (i >= declaration.size() || (declaration.at(i) != '"' && declaration.at(i) != '\''))
            continue;
        const char quote = declaration.at(i);
        const int close = declaration.indexOf(quote, i + 1);
        const QByteArray name = close < 0 ? QByteArray() : declaration.mid(i + 1, close - i - 1);
        const bool plain = !name.isEmpty() && std::all_of(name.cbegin(), name.cend(), [](char c) {
            return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_'
                || c == '-';
        });
        if (plain)
            return name;
    }
    return QByteArray("UTF-8");
}

QByteArray EpubText::withoutInternalSubset(const QByteArray &document)
{
    const int doctype = document.indexOf("<!DOCTYPE");
    if (doctype < 0 || doctype > 4096)
        return document;
    const int close = document.indexOf('>', doctype);
    const int open = document.indexOf('[', doctype);
    if (open < 0 || (close >= 0 && close < open))
        return document;
    const int subsetEnd = document.indexOf("]", open);
    int end = subsetEnd < 0 ? -1 : document.indexOf('>', subsetEnd);
    if (end < 0)
        return document.left(doctype);
    QByteArray kept = document.left(open);
    kept += '>';
    kept += document.mid(end + 1);
    return kept;
}

bool EpubText::append(const QByteArray &document, QString *text, QHash<QString, int> *anchors, qint64 maxUnits)
{
    initialiseOnce();
    const QByteArray source = withoutInternalSubset(document);
    xmlSAXHandler handler = handlers();
    const int before = text->size();
    // A well-formed document (as XHTML should be) is read by the XML
    // parser, which is fast and strict; at its first error the document is
    // read again from the start by the HTML parser, which reads on through
    // what is malformed, as a browser does, and knows HTML's entities.
    {
        Writer writer(text, anchors, maxUnits);
        Reading reading{&writer};
        if (xmlSAXUserParseMemory(&handler, &reading, source.constData(), source.size()) == 0) {
            writer.finish();
            return !writer.full();
        }
    }
    text->truncate(before);
    anchors->clear();
    Writer writer(text, anchors, maxUnits);
    Reading reading{&writer};
    const QByteArray encoding = encodingOf(source);
    htmlSAXParseDoc(reinterpret_cast<const xmlChar *>(source.constData()), encoding.constData(), &handler, &reading);
    writer.finish();
    return !writer.full();
}
