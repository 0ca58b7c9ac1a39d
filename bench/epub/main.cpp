/*
 * Measures opening an EPUB in the reader against inflating it with unzip -p. Run without a mode,
 * it copies its own executable into a work folder and runs that copy as children. Once, with
 * --generate, it writes the EPUB and prints the digest and length of the text the reader should
 * show, and the inflated size. Then, with --open each round, it opens the book as the reader does
 * and prints eight figures. Rounds alternate whether unzip or the open goes first; orchestrate
 * checks the opened text against the generated digest and prints medians and maxima as a Markdown
 * table.
 */
#include "epubfiles.h"
#include "benchprocess.h"
#include "novelgenerator.h"
#include "procstatus.h"

#include "book/bookmarkfile.h"
#include "book/bookmarkwriter.h"
#include "book/pagehint.h"
#include "config/readerconfig.h"
#include "engine/reader.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

// Opens a generated EPUB as the reader does when a book is chosen, and
// inflates the same file with unzip in the same run. See README.md.

namespace {

// Defaults for --characters, --chapters and --rounds; 3'400'000 characters are 6.8 MB as UTF-16.
constexpr qint64 DefaultCharacters = 3'400'000;
constexpr int DefaultChapters = 200;
constexpr int DefaultRounds = 5;

// The page and the font that the measured reader lays its first page out with.
const QRect PageRect(2, 2, 636, 356);
const char *const FontFamily = "WenQuanYi Micro Hei";
constexpr int FontPixels = 16;
constexpr int LineSpace = 2;

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

QString digest(const QString &text)
{
    // The first 16 of the 40 hex digits of the SHA-1 of the text's UTF-8. The generating and the
    // opening child both print it, so the parent can compare texts across processes.
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(16));
}

QString escaped(const QString &line)
{
    // Only & and < are replaced, the two characters that XML text content cannot hold as they are;
    // the lines land inside p or h2 elements, never in attributes.
    QString out = line;
    out.replace(QLatin1Char('&'), QLatin1String("&amp;")).replace(QLatin1Char('<'), QLatin1String("&lt;"));
    return out;
}

// A line as a browser shows it: runs of HTML white space as one space,
// and no blanks (ideographic ones too) at either end.
QString shown(const QString &line)
{
    const auto htmlSpace = [](QChar c) {
        return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\f');
    };
    // A blank is added only before the next visible character, and never at the start, so "a  b"
    // becomes "a b" and the result never ends in a collapsed space.
    QString out;
    bool space = false;
    for (const QChar c : line) {
        if (htmlSpace(c)) {
            space = true;
            continue;
        }
        if (space && !out.isEmpty())
            out += QLatin1Char(' ');
        space = false;
        out += c;
    }
    int start = 0;
    while (start < out.size() && (out.at(start) == QChar(0x3000) || out.at(start) == QLatin1Char(' ')))
        ++start;
    int end = out.size();
    while (end > start && (out.at(end - 1) == QChar(0x3000) || out.at(end - 1) == QLatin1Char(' ')))
        --end;
    return out.mid(start, end - start);
}

// The novel in chapters of about equal length, cut at line ends, each a
// content document: heading lines as h2, the rest as paragraphs. Prints the
// digest of the text the reader should make of it and its length.
int generate(const QString &path, qint64 characters, int chapterCount)
{
    NovelGenerator::Options options;
    options.characters = characters;
    QString novel = NovelGenerator::generate(options);
    novel.remove(QLatin1Char('\r'));
    const QStringList lines = novel.split(QLatin1Char('\n'));
    novel.clear();
    // Built once. Leading white space is allowed, so indented headings match too; the raw line is
    // tested, while its kept form goes into expected.
    static const QRegularExpression heading(QStringLiteral(u"^\\s*第[0-9一二三四五六七八九零〇十百千万]+章"));

    EpubFiles files{{QStringLiteral("META-INF/container.xml"), containerXml()}};
    QString manifest;
    QString spine;
    QString expected;
    // A chapter takes lines until their raw length, newlines counted, reaches characters /
    // chapterCount, so each chapter may overrun by one line; the last chapter takes every line
    // left. With 3'400'000 and 200, that is 17'000 per chapter.
    const qint64 perChapter = characters / chapterCount;
    int line = 0;
    for (int chapter = 1; chapter <= chapterCount; ++chapter) {
        QString body;
        qint64 length = 0;
        while (line < lines.size() && (length < perChapter || chapter == chapterCount)) {
            const QString text = lines.at(line++);
            // Lines that show as empty still count toward the chapter's length, though they are
            // dropped from both body and expected.
            length += text.size() + 1;
            const QString kept = shown(text);
            if (kept.isEmpty())
                continue;
            // A heading is expected as its kept text alone, while a paragraph is expected with two
            // ideographic spaces in front.
            if (heading.match(text).hasMatch()) {
                body += QStringLiteral("<h2>%1</h2>\n").arg(escaped(text));
                expected += kept + QLatin1Char('\n');
            } else {
                body += QStringLiteral("<p>%1</p>\n").arg(escaped(text));
                expected += QStringLiteral(u"　　") + kept + QLatin1Char('\n');
            }
        }
        // Ids are zero-padded to three digits, c001 to c200; beyond 999 chapters they grow longer
        // and stay unique.
        const QString id = QStringLiteral("c%1").arg(chapter, 3, 10, QLatin1Char('0'));
        manifest += QStringLiteral("<item id=\"%1\" href=\"text/%1.xhtml\" media-type=\"application/xhtml+xml\"/>").arg(id);
        spine += QStringLiteral("<itemref idref=\"%1\"/>").arg(id);
        files.append({QStringLiteral("OEBPS/text/%1.xhtml").arg(id), xhtml(body)});
    }
    // An EPUB 3 contents: one entry per document.
    QString list;
    for (int chapter = 1; chapter <= chapterCount; ++chapter)
        list += QStringLiteral(u"<li><a href=\"text/c%1.xhtml\">第%2部分</a></li>")
                    .arg(chapter, 3, 10, QLatin1Char('0'))
                    .arg(chapter);
    manifest += QStringLiteral("<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" "
                               "properties=\"nav\"/>");
    files.append({QStringLiteral("OEBPS/nav.xhtml"),
                  xhtml(QStringLiteral("<nav epub:type=\"toc\"><ol>%1</ol></nav>").arg(list))});
    // Built last, because it needs the whole manifest and spine, and inserted second: after
    // container.xml and ahead of the content documents.
    files.insert(1, {QStringLiteral("OEBPS/content.opf"), packageXml(manifest, spine)});
    if (!writeZip(path, files))
        return 1;
    qint64 inflated = 0;
    for (const auto &file : files)
        inflated += file.second.size();
    // Three words: the digest, the expected length in characters, and the total size of all
    // entries before compression. orchestrate requires exactly three.
    print(QStringLiteral("%1 %2 %3").arg(digest(expected)).arg(expected.size()).arg(inflated));
    return 0;
}

int measureOpen(const QString &path)
{
    ReaderConfig config;
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(FontPixels);
    config.font = font;
    config.lineSpace = LineSpace;
    config.pageRect = PageRect;
    Reader reader(&config);
    // One layout before the measured span, so that work done on the reader's first layout is not
    // counted in the open.
    reader.calc(QStringLiteral(u"第一章　开始"), 0, Reader::NoEnd, false);

    // Resident and anonymous sizes are taken before the open, so only growth is reported; the
    // processor time covers every thread of the process.
    const qint64 before = ProcStatus::residentKiB();
    const qint64 anonymousBefore = ProcStatus::anonymousResidentKiB();
    const double cpuStart = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    // The measured span is what choosing a book does: open it, lay out the page, record it as the
    // last file, and flush the pending bookmark writes.
    if (!reader.openBook(path))
        return 1;
    reader.refresh();
    config.setLastFile(path);
    BookmarkWriter::instance().flush();
    const qint64 total = timer.nsecsElapsed();
    const double cpu = processCpuMs() - cpuStart;
    // The process's peak since it started, less its resident size just before the open.
    const qint64 peak = ProcStatus::peakResidentKiB() - before;
    const qint64 resident = ProcStatus::residentKiB() - before;
    const qint64 anonymous = ProcStatus::anonymousResidentKiB() - anonymousBefore;
    // Waited for after the timing, so that the printed contents count is complete. A missing
    // bookmark file or a page of no length fails the run with 1.
    reader.getBook()->waitForContents();
    if (!QFileInfo::exists(reader.getBook()->getBookmarkPath()) || reader.getPageLength() <= 0)
        return 1;
    // In order: wall ms, peak KiB, resident KiB, words, text digest, contents entries, processor
    // ms, anonymous KiB. orchestrate reads them by these positions.
    print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
              .arg(total / 1e6, 0, 'f', 1)
              .arg(peak)
              .arg(resident)
              .arg(reader.getBook()->getWords())
              .arg(digest(*reader.getBook()->getText()))
              .arg(reader.getBook()->getContents()->size())
              .arg(cpu, 0, 'f', 1)
              .arg(anonymous));
    return 0;
}

double timeUnzip(const QString &path, int *exitCode)
{
    QProcess process;
    // unzip -p writes every entry to standard output; sent to the null device, the time is
    // inflation without a reader of the pipe.
    process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("unzip"), {QStringLiteral("-p"), path});
    process.waitForFinished(-1);
    const double ms = timer.nsecsElapsed() / 1e6;
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    return ms;
}

int orchestrate(const QString &dir, qint64 characters, int chapters, int rounds)
{
    const QString self = QDir(dir).filePath(QStringLiteral("bench_epub"));
    // Fails, ending with 1, when the copy cannot be written.
    if (!QFile::copy(QCoreApplication::applicationFilePath(), self))
        return 1;
    const QString book = QDir(dir).filePath(QStringLiteral("novel.epub"));
    int status = 0;
    const QStringList expected = runChild(self, {QStringLiteral("--generate"), book, QString::number(characters),
                                                 QString::number(chapters)},
                                          &status);
    if (status != 0 || expected.size() != 3)
        return 1;
    // Characters times two: the text's size as UTF-16, the denominator of the memory ratios.
    const qint64 textBytes = expected.at(1).toLongLong() * 2;
    print(QStringLiteral("%1 chapters, %2 characters of text (%3 MB as UTF-16); the EPUB is %4 MB, %5 MB inflated")
              .arg(chapters)
              .arg(expected.at(1))
              .arg(textBytes / 1e6, 0, 'f', 1)
              .arg(QFileInfo(book).size() / 1e6, 0, 'f', 1)
              .arg(expected.at(2).toLongLong() / 1e6, 0, 'f', 1));

    std::vector<double> openMs;
    std::vector<double> unzipMs;
    std::vector<double> openCpuMs;
    std::vector<double> unzipCpuMs;
    qint64 peakKiB = 0;
    qint64 growthKiB = 0;
    qint64 anonymousKiB = 0;
    bool textOk = true;
    QString contents;
    for (int round = 0; round < rounds; ++round) {
        const auto runUnzip = [&] {
            int code = 0;
            const double cpuBefore = childrenCpuMs();
            unzipMs.push_back(timeUnzip(book, &code));
            unzipCpuMs.push_back(childrenCpuMs() - cpuBefore);
            textOk = textOk && code == 0;
        };
        const auto runOpen = [&] {
            // Removing the bookmark file first makes every open a first open of the book, with no
            // saved position to change the work.
            QFile::remove(BookmarkFile::pathForBook(book));
            int code = 0;
            const QStringList figures = runChild(self, {QStringLiteral("--open"), book}, &code);
            // A failed child, or a line without exactly eight words, marks the text as wrong and
            // leaves this round out of the figures.
            if (code != 0 || figures.size() != 8) {
                textOk = false;
                return;
            }
            openMs.push_back(figures.at(0).toDouble());
            // Memory figures keep the largest value over all rounds; times keep every round for
            // the medians.
            peakKiB = std::max(peakKiB, figures.at(1).toLongLong());
            growthKiB = std::max(growthKiB, figures.at(2).toLongLong());
            // The opened text must have the generated digest, and as many words as the generated
            // text has characters.
            textOk = textOk && figures.at(4) == expected.at(0) && figures.at(3) == expected.at(1);
            contents = figures.at(5);
            openCpuMs.push_back(figures.at(6).toDouble());
            anonymousKiB = std::max(anonymousKiB, figures.at(7).toLongLong());
        };
        // Even rounds run unzip first, odd rounds run the open first, so neither side always
        // starts with the other's file cache behind it.
        if (round % 2 == 0) {
            runUnzip();
            runOpen();
        } else {
            runOpen();
            runUnzip();
        }
    }
    // Reached only when every open failed.
    if (openMs.empty()) {
        print(QStringLiteral("the book could not be opened"));
        return 1;
    }
    const double open = median(openMs);
    const double unzip = median(unzipMs);
    print(QString());
    const double openCpu = median(openCpuMs);
    const double unzipCpu = median(unzipCpuMs);
    print(QStringLiteral("| open ms | unzip -p ms | ratio (target <= 2) | cpu open/unzip ms | cpu ratio "
                         "| text UTF-16 MiB | peak above start MiB | resident above start MiB | of it private MiB "
                         "| private / text (target <= 1.3) | resident / text | chapters | text |"));
    print(QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|---|---|"));
    // Ratios divide medians: open / unzip for wall and processor time. Memory is divided by the
    // UTF-16 text size, e.g. 8.9 MiB private over 6.8 MB of text gives 1.37.
    print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 | %9 | %10 | %11 | %12 | %13 |")
              .arg(open, 0, 'f', 0)
              .arg(unzip, 0, 'f', 0)
              .arg(open / unzip, 0, 'f', 2)
              .arg(QStringLiteral("%1/%2").arg(openCpu, 0, 'f', 0).arg(unzipCpu, 0, 'f', 0))
              .arg(openCpu / unzipCpu, 0, 'f', 2)
              .arg(textBytes / 1048576.0, 0, 'f', 1)
              .arg(peakKiB / 1024.0, 0, 'f', 1)
              .arg(growthKiB / 1024.0, 0, 'f', 1)
              .arg(anonymousKiB / 1024.0, 0, 'f', 1)
              .arg(anonymousKiB * 1024.0 / textBytes, 0, 'f', 2)
              .arg(growthKiB * 1024.0 / textBytes, 0, 'f', 2)
              .arg(contents)
              .arg(textOk ? QStringLiteral("as written") : QStringLiteral("WRONG")));
    QFile::remove(self);
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    // As the reader does: the books measured get the same memory.
    PageHint::keepLargeBuffersMapped();
    // Only --open with exactly one path makes a child that lays out text, which needs a
    // QApplication and a platform; offscreen is set only when none is chosen.
    const bool opening = argc == 3 && qstrcmp(argv[1], "--open") == 0;
    if (opening && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const std::unique_ptr<QCoreApplication> app =
        opening ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    if (opening)
        return measureOpen(args.at(2));
    // --generate takes exactly a path, a number of characters and a number of chapters.
    if (args.size() == 5 && args.at(1) == QLatin1String("--generate"))
        return generate(args.at(2), args.at(3).toLongLong(), args.at(4).toInt());

    qint64 characters = DefaultCharacters;
    int chapters = DefaultChapters;
    int rounds = DefaultRounds;
    QString base;
    // Checked after every argument, so a bad number, an unknown option, a second folder or fewer
    // than 1000 characters stops with the usage text and exit 2.
    for (int i = 1; i < args.size(); ++i) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--characters") && i + 1 < args.size())
            characters = args.at(++i).toLongLong(&ok);
        else if (args.at(i) == QLatin1String("--chapters") && i + 1 < args.size())
            chapters = args.at(++i).toInt(&ok);
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = args.at(++i).toInt(&ok);
        else if (!args.at(i).startsWith(QLatin1Char('-')) && base.isEmpty())
            base = args.at(i);
        else
            ok = false;
        if (!ok || characters < 1000 || chapters < 1 || rounds < 1) {
            std::fprintf(stderr, "usage: bench_epub [--characters N] [--chapters N] [--rounds N] [work-dir]\n");
            return 2;
        }
    }
    // Created under the given folder or the system's temporary one, and removed with everything in
    // it when main returns.
    QTemporaryDir temporary(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-epub-XXXXXX")
                                           : QDir(base).filePath(QStringLiteral("bench-epub-XXXXXX")));
    if (!temporary.isValid())
        return 1;
    return orchestrate(temporary.path(), characters, chapters, rounds);
}
