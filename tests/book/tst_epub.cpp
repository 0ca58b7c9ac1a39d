/*
 * Tests how Book opens EPUB archives. The helpers from epubfiles.h turn EpubFiles lists of (path,
 * bytes) pairs into zip files, which are written into a fresh temporary folder for each test
 * function. The tests then check the plain text that Book extracts: headings unindented, each
 * paragraph on its own line behind two ideographic spaces. They also check the table of contents
 * as titles at offsets into that text, taken from the EPUB 3 navigation document, from an NCX, or
 * from a heading search. Further tests cover the error messages or partial text for damaged or
 * hostile archives, the reading place and bookmarks saved beside the file, and how the More
 * heading set leaves a book's own contents alone.
 */
#include "book/book.h"
#include "book/bookmarkwriter.h"
#include "epubfiles.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>


namespace {

// The indent every paragraph line carries in the expected text.
const QString I = QStringLiteral(u"　　");

QString digest(const QString &text)
{
    // The first 16 hex digits of the SHA-1 of the text's UTF-8 bytes. Rows compare whole-book text
    // against these short digests.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString item(const QString &id, const QString &href, const QString &type = QStringLiteral("application/xhtml+xml"),
             const QString &properties = QString())
{
    // Builds one manifest <item> and adds a properties attribute only when one is given.
    // item("c1", "text/c1.xhtml") gives <item id="c1" href="text/c1.xhtml"
    // media-type="application/xhtml+xml"/>.
    return QStringLiteral("<item id=\"%1\" href=\"%2\" media-type=\"%3\"%4/>")
        .arg(id, href, type, properties.isEmpty() ? QString() : QStringLiteral(" properties=\"%1\"").arg(properties));
}

QByteArray navDocument(const QString &list)
{
    // A landmarks nav comes before the toc nav and links to c2 with a label that is no title. The
    // expected contents leave it out, so only the nav with epub:type="toc" may be read.
    return xhtml(QStringLiteral("<nav epub:type=\"landmarks\"><ol><li><a href=\"c2.xhtml\">不是目录</a></li></ol></nav>"
                                "<nav epub:type=\"toc\" id=\"toc\"><h1>目录</h1>%1</nav>")
                     .arg(list));
}

QByteArray ncxDocument(const QString &points)
{
    // Wraps the given navPoints in a minimal NCX with a uid and a document title.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\">"
                          "<head><meta name=\"dtb:uid\" content=\"x\"/></head>"
                          "<docTitle><text>书名</text></docTitle><navMap>%1</navMap></ncx>")
        .arg(points)
        .toUtf8();
}

QString navPoint(const QString &label, const QString &src, const QString &children = QString())
{
    // The id comes from qHash of the label, and child points are nested inside the parent, so the
    // NCX tree mirrors the call nesting.
    return QStringLiteral("<navPoint id=\"p%1\"><navLabel><text>%2</text></navLabel><content src=\"%3\"/>%4</navPoint>")
        .arg(qHash(label))
        .arg(label, src, children);
}

// Chapter1 gives a volume heading, a prose line and a chapter heading with id s1. The contents
// tests use s1 as a fragment target.
const QString Chapter1 = QStringLiteral("<h1>第一卷 山</h1><p>卷首的话。</p><h2 id=\"s1\">第一章 开端</h2><p>正文一。</p>");
const QString Chapter2 =
    QStringLiteral("<h2>第二章 继续</h2><p>正文二。</p><p>深处<span id=\"deep\">锚点</span>之后。</p>");
const QString Chapter3 = QStringLiteral("<h2>第三章 尾声</h2><p>完。</p>");

EpubFiles chapters(const QString &extraManifest, const QString &spine, const QString &spineAttributes = QString())
{
    // The manifest always holds c1 to c3 plus any extra items, while the caller chooses the spine
    // and its attributes. Entries sit at fixed indices: container 0, package 1, c1 at 2. Tests
    // later replace the c1 entry by that index.
    return {{"META-INF/container.xml", containerXml()},
            {"OEBPS/content.opf",
             packageXml(item("c1", "text/c1.xhtml") + item("c2", "text/c2.xhtml") + item("c3", "text/c3.xhtml")
                            + extraManifest,
                        spine, spineAttributes)},
            {"OEBPS/text/c1.xhtml", xhtml(Chapter1)},
            {"OEBPS/text/c2.xhtml", xhtml(Chapter2)},
            {"OEBPS/text/c3.xhtml", xhtml(Chapter3)}};
}

// The spine that reads the three chapters in their natural order.
const QString InOrder = QStringLiteral("<itemref idref=\"c1\"/><itemref idref=\"c2\"/><itemref idref=\"c3\"/>");

} // namespace

class TestEpub : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void textAsATextBookHoldsIt_data();
    void textAsATextBookHoldsIt();
    void contentsAndTextOfWholeBooks_data();
    void contentsAndTextOfWholeBooks();
    void badInputGivesMessageOrReadablePart_data();
    void badInputGivesMessageOrReadablePart();
    void placeAndBookmarksSurviveReopening();
    void moreHeadingsKeepTheBooksOwnContents();

private:
    bool writeBook(const EpubFiles &files, bool mimetypeFirst = true);
    // Held in a unique_ptr so that cleanup() can delete the folder after every test function.
    std::unique_ptr<QTemporaryDir> dir;
    // The archive path inside dir. Bookmarks are saved next to it as novel.epub.bmk.
    QString path;
};

// Runs before every test function, so each one writes its book into a new empty folder.
void TestEpub::init()
{
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    path = dir->filePath(QStringLiteral("novel.epub"));
}

void TestEpub::cleanup()
{
    // Pending bookmark writes are flushed first, so none is left aimed at the folder that
    // dir.reset() then deletes.
    BookmarkWriter::instance().flush();
    dir.reset();
}

bool TestEpub::writeBook(const EpubFiles &files, bool mimetypeFirst)
{
    // mimetypeFirst is passed on unchanged to writeZip.
    return writeZip(path, files, mimetypeFirst);
}

void TestEpub::textAsATextBookHoldsIt_data()
{
    // head is either extra content for the chapter's head or one of two marker comments that the
    // test slot turns into a DOCTYPE or an encoding declaration.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("text");

    // Runs of white space collapse to one space. Paragraphs already indented with ideographic
    // spaces or a no-break space still get a single indent.
    QTest::newRow("headings unindented, paragraphs indented once")
        << QStringLiteral("<h1>第一章 风起</h1><p>他  走了\n  很远。</p><p>　　已有缩进的段落</p><p>&#160; 不换行空格缩进</p>")
        << QString() << QStringLiteral(u"第一章 风起\n") + I + QStringLiteral(u"他 走了 很远。\n") + I + QStringLiteral(u"已有缩进的段落\n") + I
            + QStringLiteral(u"不换行空格缩进\n");
    QTest::newRow("white space across inline elements")
        << QStringLiteral("<div>a <b>bold</b>  <i>it</i>c<span> </span>d</div>") << QString()
        << I + QStringLiteral("a bold itc d\n");
    QTest::newRow("pre keeps its lines and spaces")
        << QStringLiteral("<pre>\n  line one\n\n    indented\tend</pre><p>after</p>") << QString()
        << QStringLiteral("  line one\n\n    indented\tend\n") + I + QStringLiteral("after\n");
    // Named, decimal and hex references are all resolved, including &#x1F600;, which lies outside
    // the basic plane.
    QTest::newRow("entities and character references")
        << QStringLiteral("<p>&amp;&lt;&gt;&quot; &#x4E2D;&#25991; caf&eacute; a&nbsp;b &mdash; &#x1F600;</p>")
        << QString() << I + QStringLiteral(u"&<>\" 中文 café a b — \U0001F600\n");
    // With a named XHTML DTD, HTML entities such as &hellip; resolve, while an unknown one stays
    // as written.
    QTest::newRow("HTML entities in XHTML that names its DTD")
        << QStringLiteral("<p>a&nbsp;b&hellip;&ldquo;c&rdquo; &amp; &#x4E2D; &unknown;</p>")
        << QStringLiteral("<!-- doctype -->") << I + QStringLiteral(u"a b…“c” & 中 &unknown;\n");
    // A style of display : none with spaces around the colon still hides the element, and so does
    // visibility:hidden.
    QTest::newRow("script, style, head and hidden content skipped")
        << QStringLiteral("<script>alert(1)</script><p>看得见</p><p hidden=\"hidden\">藏起来</p>"
                          "<div style=\"color: red; display : none\">也藏</div><p style=\"visibility:hidden\">不见</p>"
                          "<noscript>无脚本</noscript><style>p { }</style>")
        << QStringLiteral("<style>p { color: red }</style><script src=\"a.js\"/><script>var x = 1;</script>")
        << I + QStringLiteral(u"看得见\n");
    // An image without alt, or with an alt that is blank, is "*", or looks like a file name of any
    // case, adds nothing. Only "一幅山水画" is kept.
    QTest::newRow("images give their alt text when it is words")
        << QStringLiteral("<p>前<img src=\"a.png\"/>后</p><p><img src=\"b.png\" alt=\"一幅山水画\"/></p>"
                          "<p><img src=\"c.jpg\" alt=\"c.jpg\"/></p><p><img src=\"f.jpeg\" alt=\"Cover.JPEG\"/></p>"
                          "<p><img src=\"d.png\" alt=\"  \"/></p>"
                          "<div><img src=\"e.png\" alt=\"*\"/></div>")
        << QString() << I + QStringLiteral(u"前后\n") + I + QStringLiteral(u"一幅山水画\n");
    // The declaration's forms that books use: spaces around "=", either
    // quote; the chapter's bytes are GBK.
    QTest::newRow("a chapter declared in GBK")
        << QStringLiteral(u"<p>中文</p>") << QStringLiteral("<!-- encoding = 'GBK' -->") << I + QStringLiteral(u"中文\n");
    QTest::newRow("a chapter declared in GBK, double quotes")
        << QStringLiteral(u"<p>中文</p>") << QStringLiteral("<!-- encoding=\"gbk\" -->") << I + QStringLiteral(u"中文\n");
    QTest::newRow("ruby gives its base text")
        << QStringLiteral("<p><ruby>漢<rp>(</rp><rt>かん</rt>字<rp>)</rp><rt>じ</rt></ruby>を"
                          "<ruby><rb>読</rb><rtc><rt>よ</rt></rtc></ruby>む</p>")
        << QString() << I + QStringLiteral(u"漢字を読む\n");
    // Cells of a row are joined by an ideographic space and empty cells are left out. A block
    // element inside a cell starts a new line.
    QTest::newRow("tables give one line per row")
        << QStringLiteral("<table><caption>表</caption><thead><tr><th>名</th>\n<th>值</th></tr></thead>"
                          "<tbody><tr><td> 甲 </td><td><p>一</p></td></tr><tr><td>乙</td><td></td><td>二</td></tr>"
                          "</tbody></table>")
        << QString() << I + QStringLiteral(u"表\n") + I + QStringLiteral(u"名　值\n") + I
            + QStringLiteral(u"甲\n") + I + QStringLiteral(u"一\n") + I + QStringLiteral(u"乙　二\n");
    // Nested list items each get their own line. A second <br/> leaves an empty line, and <hr/>
    // adds nothing.
    QTest::newRow("lists, line breaks and rules")
        << QStringLiteral("<ul><li>一</li><li>二<ol><li>二之一</li></ol></li></ul><p>上<br/>下<br/><br/></p><hr/><p>尾</p>")
        << QString() << I + QStringLiteral(u"一\n") + I + QStringLiteral(u"二\n") + I + QStringLiteral(u"二之一\n") + I
            + QStringLiteral(u"上\n") + I + QStringLiteral(u"下\n\n") + I + QStringLiteral(u"尾\n");
    QTest::newRow("vertical writing reads horizontally")
        << QStringLiteral("<p>縦書き<span class=\"tcy\">12</span>月</p><p>二行目</p>")
        << QStringLiteral("<style>html { writing-mode: vertical-rl; -epub-writing-mode: vertical-rl }</style>")
        << I + QStringLiteral(u"縦書き12月\n") + I + QStringLiteral(u"二行目\n");
    // Unclosed paragraphs end at the next one, stray closing tags are ignored, and text before a
    // cut-off tag at the end is kept.
    QTest::newRow("malformed markup reads as far as a browser would")
        << QStringLiteral("<p>未闭合<p>第二段<b>粗</i>体</div><p>坏实体 &bogus; 与 & 号</p><p>末尾<span")
        << QString() << I + QStringLiteral(u"未闭合\n") + I + QStringLiteral(u"第二段粗体\n") + I
            + QStringLiteral(u"坏实体 &bogus; 与 & 号\n") + I + QStringLiteral(u"末尾\n");
}

void TestEpub::textAsATextBookHoldsIt()
{
    QFETCH(QString, body);
    QFETCH(QString, head);
    QFETCH(QString, text);
    // simpleBook places the single chapter at index 2, which the branches below edit.
    EpubFiles files = simpleBook({body}, head);
    // The DTD is named, not read: its entities are HTML's.
    if (head == QLatin1String("<!-- doctype -->"))
        files[2].second.replace("<html", "<!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.1//EN\" "
                                          "\"http://www.w3.org/TR/xhtml11/DTD/xhtml11.dtd\">\n<html");
    if (head.startsWith(QLatin1String("<!-- encoding"))) {
        QByteArray &chapter = files[2].second;
        // head.mid(5, size - 9) strips "<!-- " and " -->". For "<!-- encoding = 'GBK' -->" (25
        // units) this keeps "encoding = 'GBK'", which replaces the UTF-8 declaration.
        chapter.replace("encoding=\"utf-8\"", head.mid(5, head.size() - 9).toLatin1());
        QProcess iconv;
        // Converts the chapter with the external iconv program, so these rows need iconv on the
        // PATH.
        iconv.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QStringLiteral("UTF-8"), QStringLiteral("-t"),
                                              QStringLiteral("GBK")});
        iconv.write(chapter);
        iconv.closeWriteChannel();
        QVERIFY(iconv.waitForFinished());
        QCOMPARE(iconv.exitCode(), 0);
        chapter = iconv.readAllStandardOutput();
        QVERIFY(chapter.contains("\xD6\xD0\xCE\xC4")); // 中文
    }
    QVERIFY(writeBook(files));
    Book book;
    QVERIFY2(book.open(path), qPrintable(book.openError()));
    // The whole extracted text must match exactly, including line breaks and indents.
    QCOMPARE(*book.getText(), text);
}

void TestEpub::contentsAndTextOfWholeBooks_data()
{
    QTest::addColumn<EpubFiles>("files");
    QTest::addColumn<QString>("textDigest");
    QTest::addColumn<QString>("contents");

    // Chapter1..3 in spine order give this text; each row's contents are
    // titles at offsets into it.
    //   0 第一卷 山 / 6 　　卷首的话。/ 14 第一章 开端 / 21 　　正文一。
    //   28 第二章 继续 / 35 　　正文二。/ 42 　　深处锚点之后。/ 52 第三章 尾声 / 59 　　完。
    EpubFiles nav = chapters(item("nav", "nav/nav.xhtml", "application/xhtml+xml", "nav"), InOrder);
    nav.append({"OEBPS/nav/nav.xhtml",
                navDocument("<ol><li><a href=\"../text/c1.xhtml\">第一卷 山</a>"
                            "<ol><li><a href=\"../text/c1.xhtml#s1\">第一章  开端</a></li></ol></li>"
                            "<li><span>无链接的标题</span><ol><li><a href=\"../text/c2.xhtml\">第二章 继续</a>"
                            "<ol><li><a href=\"../text/c2.xhtml#deep\"><span>深</span>处</a></li></ol></li></ol></li>"
                            "<li><a href=\"../text/c3.xhtml#missing\">第三章 尾声</a></li></ol>")});
    QTest::newRow("EPUB 3 nested navigation with fragments")
        << nav << QStringLiteral("30d989543e3c3296") << QStringLiteral(u"第一卷 山@0|第一章 开端@14|第二章 继续@28|深处@46|第三章 尾声@52");

    // The spine names the NCX with toc="ncx" and there is no nav document.
    EpubFiles ncx = chapters(item("ncx", "toc.ncx", "application/x-dtbncx+xml"), InOrder,
                             QStringLiteral("toc=\"ncx\""));
    ncx.append({"OEBPS/toc.ncx",
                ncxDocument(navPoint(QStringLiteral(u"第一卷 山"), "text/c1.xhtml",
                                     navPoint(QStringLiteral(u"第一章 开端"), "text/c1.xhtml#s1"))
                            + navPoint(QStringLiteral(u"第二章 继续"), "text/c2.xhtml")
                            + navPoint(QStringLiteral(u"第三章 尾声"), "text/c3.xhtml"))});
    QTest::newRow("EPUB 2 NCX only") << ncx << QStringLiteral("30d989543e3c3296")
                                     << QStringLiteral(u"第一卷 山@0|第一章 开端@14|第二章 继续@28|第三章 尾声@52");

    // Without any contents document the headings are found in the text, so the mid-paragraph 深处
    // entry does not appear.
    QTest::newRow("no contents: the chapter headings are searched")
        << chapters(QString(), InOrder) << QStringLiteral("30d989543e3c3296")
        << QStringLiteral(u"第一卷 山@0|第一章 开端@14|第二章 继续@28|第三章 尾声@52");

    // 0 第二章 继续 ... 24 第三章 尾声 / 31 　　完。/ 36 第一卷 山 ...
    QTest::newRow("linear=\"no\" items come after the rest")
        << chapters(QString(), QStringLiteral("<itemref idref=\"c1\" linear=\"no\"/><itemref idref=\"c2\"/>"
                                              "<itemref idref=\"c3\" linear=\"yes\"/>"))
        << QStringLiteral("8bd224abff186c61") << QStringLiteral(u"第二章 继续@0|第三章 尾声@24|第一卷 山@36|第一章 开端@50");

    EpubFiles outside = chapters(item("nav", "nav.xhtml", "application/xhtml+xml", "nav"),
                                 QStringLiteral("<itemref idref=\"c1\"/><itemref idref=\"c3\"/>"));
    // The nav lists c2, c3, c1. c2 is not in the spine and is dropped. The rest come out in text
    // order, with c3 after c1's 28 units.
    outside.append({"OEBPS/nav.xhtml", navDocument("<ol><li><a href=\"text/c2.xhtml\">第二章 继续</a></li>"
                                                   "<li><a href=\"text/c3.xhtml\">第三章 尾声</a></li>"
                                                   "<li><a href=\"text/c1.xhtml\">第一卷 山</a></li></ol>")});
    QTest::newRow("items outside the spine are not read")
        << outside << QStringLiteral("83ef288f5da5843e") << QStringLiteral(u"第一卷 山@0|第三章 尾声@28");

    // Right-to-left page progression and a vertical writing mode must leave both text and contents
    // as in the first row.
    EpubFiles vertical = chapters(QString(), InOrder, QStringLiteral("page-progression-direction=\"rtl\""));
    vertical[2].second = xhtml(Chapter1, QStringLiteral("<style>body { writing-mode: vertical-rl }</style>"));
    QTest::newRow("vertical writing, right to left")
        << vertical << QStringLiteral("30d989543e3c3296") << QStringLiteral(u"第一卷 山@0|第一章 开端@14|第二章 继续@28|第三章 尾声@52");
}

void TestEpub::contentsAndTextOfWholeBooks()
{
    QFETCH(EpubFiles, files);
    QFETCH(QString, textDigest);
    QFETCH(QString, contents);
    QVERIFY(writeBook(files));
    Book book;
    QVERIFY2(book.open(path), qPrintable(book.openError()));
    // Contents are read only after waitForContents() returns.
    book.waitForContents();
    QStringList found;
    for (const Content &content : *book.getContents())
        found.append(QStringLiteral("%1@%2").arg(content.title).arg(content.offset));
    QCOMPARE(digest(*book.getText()), textDigest);
    QCOMPARE(found.join(QLatin1Char('|')), contents);
}

namespace {

QByteArray encryptionXml(const QString &algorithm, const QString &uri)
{
    // Builds META-INF/encryption.xml with a single EncryptedData that names the algorithm and the
    // encrypted entry.
    return QStringLiteral("<?xml version=\"1.0\"?>\n"
                          "<encryption xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\" "
                          "xmlns:enc=\"http://www.w3.org/2001/04/xmlenc#\">"
                          "<enc:EncryptedData><enc:EncryptionMethod Algorithm=\"%1\"/>"
                          "<enc:CipherData><enc:CipherReference URI=\"%2\"/></enc:CipherData></enc:EncryptedData>"
                          "</encryption>")
        .arg(algorithm, uri)
        .toUtf8();
}

EpubFiles without(EpubFiles files, const QString &name)
{
    // removeAt(i--) keeps the index on the entry that moved into the removed slot, so every entry
    // with that name is dropped.
    for (int i = 0; i < files.size(); ++i) {
        if (files.at(i).first == name)
            files.removeAt(i--);
    }
    return files;
}

// Each entity expands to ten of the one before it, so lol9 would stand for 10^9 copies of "lol".
const QString Laughs = QStringLiteral(
    "<!DOCTYPE html [<!ENTITY lol \"lol\"><!ENTITY lol1 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">"
    "<!ENTITY lol2 \"&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;&lol1;\">"
    "<!ENTITY lol3 \"&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;&lol2;\">"
    "<!ENTITY lol4 \"&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;&lol3;\">"
    "<!ENTITY lol5 \"&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;&lol4;\">"
    "<!ENTITY lol6 \"&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;&lol5;\">"
    "<!ENTITY lol7 \"&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;&lol6;\">"
    "<!ENTITY lol8 \"&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;&lol7;\">"
    "<!ENTITY lol9 \"&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;&lol8;\">]>\n");

} // namespace

void TestEpub::badInputGivesMessageOrReadablePart_data()
{
    QTest::addColumn<EpubFiles>("files");
    QTest::addColumn<bool>("mimetypeFirst");
    // Empty when the book opens; its text then.
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("text");

    const QString chapter1 = QStringLiteral(u"第一卷 山\n") + I + QStringLiteral(u"卷首的话。\n第一章 开端\n") + I + QStringLiteral(u"正文一。\n");
    const QString chapter3 = QStringLiteral(u"第三章 尾声\n") + I + QStringLiteral(u"完。\n");
    const QString drm = QStringLiteral(u"此书受版权保护（DRM）");

    EpubFiles encrypted = chapters(QString(), InOrder);
    // aes128-cbc on a content document makes the open fail with the DRM message.
    encrypted.append({"META-INF/encryption.xml",
                      encryptionXml("http://www.w3.org/2001/04/xmlenc#aes128-cbc", "OEBPS/text/c2.xhtml")});
    QTest::newRow("DRM on a content document") << encrypted << true << drm << QString();

    EpubFiles fonts = chapters(item("f", "fonts/a.otf", "font/otf"), InOrder);
    // The font algorithm here marks an embedded font, which is not treated as DRM. The 64 bytes
    // only fill the font entry.
    fonts.append({"OEBPS/fonts/a.otf", QByteArray(64, '\x5a')});
    fonts.append({"META-INF/encryption.xml", encryptionXml("http://www.idpf.org/2008/embedding", "OEBPS/fonts/a.otf")});
    QTest::newRow("font obfuscation is no DRM") << fonts << true << QString()
                                                << chapter1 + QStringLiteral(u"第二章 继续\n") + I + QStringLiteral(u"正文二。\n") + I
            + QStringLiteral(u"深处锚点之后。\n") + chapter3;

    EpubFiles drmFonts = chapters(item("f", "fonts/a.otf", "font/otf"), InOrder);
    // The encrypted font is not even in the archive. Only the chapters matter for whether the text
    // can be read.
    drmFonts.append({"META-INF/encryption.xml",
                     encryptionXml("http://www.w3.org/2001/04/xmlenc#aes128-cbc", "OEBPS/fonts/a.otf")});
    QTest::newRow("encrypted fonts alone leave the text readable")
        << drmFonts << true << QString()
        << chapter1 + QStringLiteral(u"第二章 继续\n") + I + QStringLiteral(u"正文二。\n") + I + QStringLiteral(u"深处锚点之后。\n") + chapter3;

    // An empty file list with mimetypeFirst false tells the test slot to write a plain text file
    // under the .epub name.
    QTest::newRow("not a zip") << EpubFiles() << false << QStringLiteral(u"不是有效的 EPUB 文件（无法按 zip 读取）")
                               << QString();
    QTest::newRow("no container") << without(chapters(QString(), InOrder), "META-INF/container.xml") << true
                                  << QStringLiteral(u"不是有效的 EPUB 文件（缺少 META-INF/container.xml）") << QString();
    QTest::newRow("missing package document")
        << without(chapters(QString(), InOrder), "OEBPS/content.opf") << true
        << QStringLiteral(u"EPUB 缺少包文件 OEBPS/content.opf") << QString();
    // A spine item missing from the archive is skipped and the text of the others is joined.
    QTest::newRow("missing spine item: the rest is read")
        << without(chapters(QString(), InOrder), "OEBPS/text/c2.xhtml") << true << QString() << chapter1 + chapter3;
    QTest::newRow("every spine item missing")
        << without(without(without(chapters(QString(), InOrder), "OEBPS/text/c1.xhtml"), "OEBPS/text/c2.xhtml"),
                   "OEBPS/text/c3.xhtml")
        << true << QStringLiteral(u"EPUB 中的章节文件都不存在") << QString();
    // The spine holds only an image item and an idref that no manifest item has.
    QTest::newRow("spine of nothing readable")
        << chapters(item("img", "a.png", "image/png"), QStringLiteral("<itemref idref=\"img\"/><itemref idref=\"no\"/>"))
        << true << QStringLiteral(u"EPUB 的目录顺序（spine）中没有可读的章节") << QString();
    QTest::newRow("no text at all") << simpleBook({QStringLiteral("<p> </p><img src=\"a.png\"/>")}) << true
                                    << QStringLiteral(u"书中没有文字") << QString();

    // 65 MB of spaces deflate to about 64 kB.
    EpubFiles bomb = simpleBook({QStringLiteral("<p>前</p>"), QStringLiteral("<p>后</p>")});
    // bomb[3] is the second chapter. 65 << 20 spaces come to 68,157,440 bytes once inflated.
    bomb[3].second = QByteArray("<html><body><p>") + QByteArray(65 << 20, ' ') + QByteArray("</p></body></html>");
    QTest::newRow("zip bomb") << bomb << true << QStringLiteral(u"EPUB 解压后的内容太大") << QString();

    EpubFiles crowded = chapters(QString(), InOrder);
    // Adds 100001 empty entries on top of the book's own files.
    for (int i = 0; i <= 100000; ++i)
        crowded.append({QStringLiteral("OEBPS/crowd/%1").arg(i), QByteArray()});
    QTest::newRow("more entries than any book has") << crowded << true << QStringLiteral(u"EPUB 中的文件太多")
                                                    << QString();

    EpubFiles laughs = simpleBook({QStringLiteral("<p>&lol9;</p><p>之后</p>")});
    // Everything before "<html", the XML declaration included, is replaced by the entity
    // declarations.
    laughs[2].second = Laughs.toUtf8() + laughs[2].second.mid(laughs[2].second.indexOf("<html"));
    QTest::newRow("billion laughs in a chapter are not expanded")
        << laughs << true << QString() << I + QStringLiteral(u"&lol9;\n") + I + QStringLiteral(u"之后\n");

    EpubFiles laughingPackage = simpleBook({QStringLiteral("<p>正文</p>")});
    QByteArray package = laughingPackage[1].second;
    package.replace("<dc:title>书</dc:title>", "<dc:title>&lol9;</dc:title>");
    package.insert(package.indexOf("<package"), Laughs.toUtf8().replace("html", "package"));
    laughingPackage[1].second = package;
    QTest::newRow("billion laughs in the package document")
        << laughingPackage << true << QStringLiteral(u"EPUB 的目录顺序（spine）中没有可读的章节") << QString();

    QTest::newRow("nesting far deeper than any book")
        << simpleBook({QStringLiteral("<p>前文</p>") + QStringLiteral("<div>").repeated(100000) + QStringLiteral(u"深处")
                       + QStringLiteral("</div>").repeated(100000)})
        << true << QString() << I + QStringLiteral(u"前文\n") + I + QStringLiteral(u"深处\n");
}

void TestEpub::badInputGivesMessageOrReadablePart()
{
    QFETCH(EpubFiles, files);
    QFETCH(bool, mimetypeFirst);
    QFETCH(QString, error);
    QFETCH(QString, text);
    // Here the file is written directly, so it is text and not a zip archive.
    if (files.isEmpty() && !mimetypeFirst) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral(u"第一章\n　　只是一本改了名字的文本书。\n").toUtf8());
    } else {
        QVERIFY(writeBook(files, mimetypeFirst));
    }
    Book book;
    const bool opened = book.open(path);
    // The error must match exactly, and an empty error must go with a successful open.
    QCOMPARE(book.openError(), error);
    QCOMPARE(opened, error.isEmpty());
    // After a failed open the text is empty and hasBook() reports no book.
    QCOMPARE(*book.getText(), opened ? text : QString());
    QCOMPARE(book.hasBook(), opened);
}

// A place is an offset into the extracted text: the same text comes back
// on every open, and with it the place and the bookmarks.
void TestEpub::placeAndBookmarksSurviveReopening()
{
    QVERIFY(writeBook(chapters(QString(), InOrder)));
    QString firstText;
    {
        Book book;
        QVERIFY(book.open(path));
        firstText = *book.getText();
        book.waitForContents();
        QVERIFY(book.setDefaultOffset(30));
        // Offset 46 lies in the chapter that starts at 28, which gives the bookmark its title.
        QVERIFY(book.addBookmark(46, false));
    }
    QVERIFY(QFile::exists(dir->filePath(QStringLiteral("novel.epub.bmk"))));
    Book book;
    QVERIFY(book.open(path));
    QCOMPARE(*book.getText(), firstText);
    QCOMPARE(book.getDefaultOffset(), 30);
    // The reopened book has two bookmarks, and the one added at 46 is second.
    QCOMPARE(book.getBookmarks()->size(), 2);
    QCOMPARE(book.getBookmarks()->at(1).getOffset(), 46);
    QCOMPARE(book.getBookmarks()->at(1).getTitle(), QStringLiteral(u"第二章 继续"));
    // The summary starts at the bookmark's offset, in mid-line.
    QVERIFY(book.getBookmarks()->at(1).getSummary().startsWith(QStringLiteral(u"锚点之后")));
}

void TestEpub::moreHeadingsKeepTheBooksOwnContents()
{
    // Unlike the NCX row above, the spine has no toc attribute. The NCX still supplies the
    // contents.
    EpubFiles ncx = chapters(item("ncx", "toc.ncx", "application/x-dtbncx+xml"), InOrder);
    ncx.append({"OEBPS/toc.ncx", ncxDocument(navPoint(QStringLiteral(u"深处"), "text/c2.xhtml#deep"))});
    QVERIFY(writeBook(ncx));
    Book book;
    QVERIFY(book.open(path));
    QSignalSpy changed(&book, &Book::contentsChanged);
    // setMoreHeadings(true) must succeed and emit contentsChanged, yet the contents must stay the
    // single NCX entry rather than the headings a search would find.
    QVERIFY(book.setMoreHeadings(true));
    book.waitForContents();
    // Delivers any queued signals before the spy and the contents are checked.
    QCoreApplication::processEvents();
    QCOMPARE(book.getContents()->size(), 1);
    QCOMPARE(book.getContents()->first().title, QStringLiteral(u"深处"));
    QCOMPARE(book.getContents()->first().offset, 46);
    // Position 50 lies after 深处 at 46, so the lookup returns that entry.
    QCOMPARE(book.getContentByPosition(50).title, QStringLiteral(u"深处"));
    QVERIFY(!changed.isEmpty());
}

// Runs the tests with a core application and no GUI.
QTEST_GUILESS_MAIN(TestEpub)
#include "tst_epub.moc"
