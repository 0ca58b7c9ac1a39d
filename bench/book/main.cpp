/*
 * Benchmarks opening large generated novels through the reader against iconv converting the same
 * files to UTF-16LE, and the reader's chapter index against rg. One binary plays four roles, and
 * main picks the role from its arguments: the orchestrator, and the --generate, --open and --parse
 * children that the orchestrator starts through runChild. The orchestrator copies itself into a
 * temporary work folder. A generate child writes one file per Inputs entry and prints reference
 * digests. Then, for each file, fresh --open children alternate with iconv runs, and the medians
 * are printed as a Markdown table. Each child prints its figures on one line, and the orchestrator
 * checks how many there are before reading them by position.
 */
#include "benchprocess.h"
#include "novelgenerator.h"
#include "procstatus.h"

#include "book/bookmarkfile.h"
#include "book/bookmarkwriter.h"
#include "book/pagehint.h"
#include "book/parsecontentthread.h"
#include "book/textdecoding.h"
#include "config/readerconfig.h"
#include "engine/reader.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

// Opens generated novels in every encoding the reader takes, as the reader
// does when a book is chosen, and turns the same files into UTF-16 with
// iconv in the same run. See README.md.

namespace {

// The default text length is counted in UTF-16 code units, as NovelGenerator measures it. main
// refuses fewer than 1000 characters or fewer than 1 round.
constexpr qint64 DefaultCharacters = 30'000'000;
constexpr int DefaultRounds = 5;

// The window a first start shows (a third of a 1920 x 1080 screen each way)
// less the page's margins, and the test font at a common reading size.
const QRect PageRect(2, 2, 636, 356);
// measureOpen gives this font and spacing to ReaderConfig, and orchestrate prints the same family
// and pixel size in the table heading.
const char *const FontFamily = "WenQuanYi Micro Hei";
constexpr int FontPixels = 16;
constexpr int LineSpace = 2;

// Matches chapter headings at a line start: 第, then Chinese or Arabic numerals and spaces, then 章,
// 回, 节 or 卷, or spaces and a title of up to 16 word characters. rg -c times this against the
// reader's own chapter parse.
const char *const HeadingPattern =
    "^\\s*(第[0-9一二三四五六七八九零〇十百千万\\s]+章|第[0-9一二三四五六七八九零〇十百千万\\s]+回"
    "|第[0-9一二三四五六七八九零〇十百千万\\s]+节|第[0-9一二三四五六七八九零〇十百千万\\s]+卷"
    "|第[0-9一二三四五六七八九零〇十百千万\\s]+\\s+\\w{1,16})";

enum class Encoding { Utf8, Utf8Mark, Utf16LeMark, Utf16BeMark, Utf16Le, Gbk, Gb18030, Gb18030Scattered };

// One benchmark file: its name in the work folder, its table label, how generate encodes it,
// whether it keeps CR LF line ends, and the source encoding iconv is told to read.
struct Input
{
    const char *file;
    const char *label;
    Encoding encoding;
    bool crlf;
    const char *iconvFrom;
};

// orchestrate takes Inputs[0] as the UTF-8 file for the chapter-index timing. The marked UTF-16
// files give plain UTF-16 to iconv so that the mark settles the byte order; the unmarked file
// needs UTF-16LE spelled out.
constexpr Input Inputs[] = {
    {"utf8.txt", "UTF-8", Encoding::Utf8, true, "UTF-8"},
    {"utf8-mark.txt", "UTF-8 with a mark, LF", Encoding::Utf8Mark, false, "UTF-8"},
    {"utf16le-mark.txt", "UTF-16LE with a mark", Encoding::Utf16LeMark, true, "UTF-16"},
    {"utf16be-mark.txt", "UTF-16BE with a mark, LF", Encoding::Utf16BeMark, false, "UTF-16"},
    {"utf16le.txt", "UTF-16LE without a mark", Encoding::Utf16Le, true, "UTF-16LE"},
    {"gbk.txt", "GBK", Encoding::Gbk, true, "GBK"},
    {"gb18030.txt", "GB18030, 4-byte late", Encoding::Gb18030, true, "GB18030"},
    {"gb18030-scattered.txt", "GB18030, 4-byte early, scattered", Encoding::Gb18030Scattered, true, "GB18030"},
};

// A real novel converted to GB18030 had ten four-byte sequences, the first
// at 8 % of the file.
constexpr int ScatteredBeyondGbk = 10;
constexpr double FirstScatteredAt = 0.08;

// The flush after each line sends the figures through a pipe to a parent at once, instead of
// leaving them in a buffer.
void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

// Writes UTF-16 one QChar code unit at a time, so surrogate pairs pass through unchanged and the
// byte order and mark can be chosen freely. For "ab" with a mark in little-endian, the buffer is
// (2 + 1) * 2 = 6 bytes: FF FE 61 00 62 00.
QByteArray utf16(const QString &text, bool bigEndian, bool mark)
{
    QByteArray out;
    out.resize((text.size() + (mark ? 1 : 0)) * 2);
    char *p = out.data();
    const auto put = [&](ushort unit) {
        *p++ = char(bigEndian ? unit >> 8 : unit & 0xFF);
        *p++ = char(bigEndian ? unit & 0xFF : unit >> 8);
    };
    if (mark)
        put(0xFEFF);
    for (const QChar c : text)
        put(c.unicode());
    return out;
}

// Both GB18030 variants use the same codec; they differ only in the text that generate passes in.
// The final return is reached only for a value outside the enumeration.
QByteArray encode(const QString &text, Encoding encoding)
{
    switch (encoding) {
    case Encoding::Utf8:
        return text.toUtf8();
    case Encoding::Utf8Mark:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case Encoding::Utf16LeMark:
        return utf16(text, false, true);
    case Encoding::Utf16BeMark:
        return utf16(text, true, true);
    case Encoding::Utf16Le:
        return utf16(text, false, false);
    case Encoding::Gbk:
        return QTextCodec::codecForName("GBK")->fromUnicode(text);
    case Encoding::Gb18030:
    case Encoding::Gb18030Scattered:
        return QTextCodec::codecForName("GB18030")->fromUnicode(text);
    }
    return QByteArray();
}

// A short fingerprint: SHA-1 over the raw UTF-16 code units in host byte order, hex-encoded and
// cut to the first 16 of its 40 digits. Two processes agree on it only when their decoded texts
// match unit for unit.
QString digest(const QString &text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(QByteArray::fromRawData(reinterpret_cast<const char *>(text.constData()),
                                                         text.size() * int(sizeof(QChar))),
                                 QCryptographicHash::Sha1)
            .toHex()
            .left(16));
}

// Writes every file, then prints the digest of the text a correct decoding
// gives (carriage returns left out) for the full and the GBK text, and
// where the first character beyond GBK stands in the GB18030 file.
int generate(const QString &dir, qint64 characters)
{
    NovelGenerator::Options options;
    options.characters = characters;
    QString text = NovelGenerator::generate(options);
    QString gbkText = text;
    NovelGenerator::keepToGbk(&gbkText);
    const qint64 firstFourByte = NovelGenerator::firstBeyondGbk(text);
    // The byte offset of the first four-byte sequence in gb18030.txt is the GB18030 length of
    // everything before it, or -1 when no character is beyond GBK. With the default lateFraction
    // of 0.9, it lies near the end of the file.
    const qint64 gb18030Offset = firstFourByte < 0 ? -1 : encode(text.left(int(firstFourByte)), Encoding::Gb18030).size();
    QString scatteredText = gbkText;
    NovelGenerator::scatterBeyondGbk(&scatteredText, ScatteredBeyondGbk, FirstScatteredAt);

    for (const Input &input : Inputs) {
        // gbk.txt gets the GBK-safe text and the scattered GB18030 file gets its own variant;
        // every other file shares the full text.
        QString body = input.encoding == Encoding::Gbk ? gbkText
                     : input.encoding == Encoding::Gb18030Scattered ? scatteredText
                                                                    : text;
        // Files with crlf false drop the carriage returns that the generator writes, so both
        // line-end styles are tested.
        if (!input.crlf)
            body.remove(QLatin1Char('\r'));
        const QByteArray bytes = encode(body, input.encoding);
        QFile file(QDir(dir).filePath(QLatin1String(input.file)));
        // A failed open or a short write ends this child with status 1, which orchestrate treats
        // as a failed generation.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            return 1;
    }
    // The digests are taken without carriage returns, so the reader's text for a CR LF file can
    // match them only if decoding leaves the CRs out.
    text.remove(QLatin1Char('\r'));
    gbkText.remove(QLatin1Char('\r'));
    scatteredText.remove(QLatin1Char('\r'));
    // Five fields, in the order orchestrate reads them: full-text digest, GBK digest, GB18030
    // offset, full-text length, scattered digest. The two-argument arg fills %1 and %2 at once.
    print(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(digest(text), digest(gbkText))
              .arg(gb18030Offset)
              .arg(text.size())
              .arg(digest(scatteredText)));
    return 0;
}

// Opens the book in this fresh process as the reader's window does when a
// book is chosen: the file read and decoded, the bookmark file read or
// made, the chapter index started, the first page laid out (twice, as the
// window does), the book recorded as the last one, and the bookmark file on
// disk. The peak memory is then this open's own.
int measureOpen(const QString &path)
{
    ReaderConfig config;
    QFont font(QString::fromLatin1(FontFamily));
    font.setPixelSize(FontPixels);
    config.font = font;
    config.lineSpace = LineSpace;
    config.pageRect = PageRect;
    Reader reader(&config);
    // Font set-up happens at start-up, not when a book is opened.
    reader.calc(QStringLiteral(u"第一章　开始"), 0, Reader::NoEnd, false);

    // The resident size before the open is printed next to the size after it, so the orchestrator
    // can take growth as after minus before.
    const qint64 before = ProcStatus::residentKiB();
    const double cpuStart = processCpuMs();
    QElapsedTimer timer;
    timer.start();
    // Each timestamp ends one step: opened after openBook, laidOut after refresh, recorded after
    // setLastFile, and total after the bookmark writer flushes. The layout time printed is laidOut
    // - opened, and the bookmark wait is total - recorded.
    if (!reader.openBook(path))
        return 1;
    const qint64 opened = timer.nsecsElapsed();
    reader.refresh();
    const qint64 laidOut = timer.nsecsElapsed();
    config.setLastFile(path);
    const qint64 recorded = timer.nsecsElapsed();
    BookmarkWriter::instance().flush();
    const qint64 total = timer.nsecsElapsed();
    const double cpu = processCpuMs() - cpuStart;
    // The open counts as failed unless the bookmark file exists after the flush and the first page
    // has a positive length.
    if (!QFileInfo::exists(reader.getBook()->getBookmarkPath()) || reader.getPageLength() <= 0)
        return 1;
    // Nine fields: total and CPU ms, layout and bookmark-wait ms, peak RSS, RSS before and after
    // in KiB, word count, and the digest compared with generate's.
    print(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8 %9")
              .arg(total / 1e6, 0, 'f', 1)
              .arg(cpu, 0, 'f', 1)
              .arg((laidOut - opened) / 1e6, 0, 'f', 2)
              .arg((total - recorded) / 1e6, 0, 'f', 2)
              .arg(ProcStatus::peakResidentKiB())
              .arg(before)
              .arg(ProcStatus::residentKiB())
              .arg(reader.getBook()->getWords())
              .arg(digest(*reader.getBook()->getText())));
    return 0;
}

// Times only the chapter index of a decoded text: wall time from starting the parse until the
// parser thread's finished signal ends the event loop. It then prints the ms and the number of
// entries found.
int measureParse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QString text = decodeBookText(file.readAll());
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    QEventLoop loop;
    // The connection is queued, so quit is posted to this thread's queue; a parse that ends before
    // exec starts still stops the loop once it runs.
    QObject::connect(&parser, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    parser.parse(&text);
    loop.exec();
    print(QStringLiteral("%1 %2").arg(timer.elapsed()).arg(list.size()));
    return 0;
}

// Wall time in ms of a command with its output thrown away; *output gets
// stdout when asked for.
double timeCommand(const QString &program, const QStringList &arguments, int *exitCode,
                   QByteArray *output = nullptr)
{
    // Without an output buffer, stdout goes to the null device. With one, stdout stays in the pipe
    // and is read after exit and trimmed. The wait has no timeout.
    QProcess process;
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    // A process that does not exit normally reports exit code -1.
    const double ms = timer.nsecsElapsed() / 1e6;
    *exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return ms;
}

// dir stays empty unless given on the command line; main then replaces it with a fresh temporary
// folder either way.
struct Arguments
{
    qint64 characters = DefaultCharacters;
    int rounds = DefaultRounds;
    QString dir;
};

int orchestrate(const Arguments &arguments)
{
    const QString dir = arguments.dir;
    const QString self = QDir(dir).filePath(QStringLiteral("bench_book"));
    // QFile::copy does not overwrite, so any earlier copy is removed first. Every child run starts
    // this copy.
    QFile::remove(self);
    if (!QFile::copy(QCoreApplication::applicationFilePath(), self))
        return 1;

    print(QStringLiteral("generating a novel of %1 characters in %2 ...").arg(arguments.characters).arg(dir));
    int exitCode = 0;
    const QStringList expected =
        runChild(self, {QStringLiteral("--generate"), dir, QString::number(arguments.characters)}, &exitCode);
    // generate must succeed and print exactly its five fields.
    if (exitCode != 0 || expected.size() != 5)
        return 1;
    const qint64 gb18030Size = QFileInfo(QDir(dir).filePath(QStringLiteral("gb18030.txt"))).size();
    // For example, an offset of 1,200,000 in a 15,000,000-byte file prints 8.0 %. max(1, size)
    // avoids a division by zero when the file is empty or missing.
    print(QStringLiteral("%1 characters once carriage returns are left out; the first 4-byte GB18030 sequence at "
                         "byte %2 of %3 (%4 %)")
              .arg(expected.at(3))
              .arg(expected.at(2))
              .arg(gb18030Size)
              .arg(100.0 * expected.at(2).toLongLong() / std::max<qint64>(1, gb18030Size), 0, 'f', 1));
    print(QStringLiteral("median of %1 rounds, open and iconv alternated; open = Book::open through the reader, "
                         "first page laid out, bookmark file on disk; page %2 x %3, %4 %5 px")
              .arg(arguments.rounds)
              .arg(PageRect.width())
              .arg(PageRect.height())
              .arg(QLatin1String(FontFamily))
              .arg(FontPixels));
    print(QString());
    print(QStringLiteral("| file | MB | open ms | a page layout ms | bookmark wait ms | iconv ms "
                         "| ratio (target <= 0.6) | cpu open/iconv ms | cpu ratio | peak RSS MiB | above start MiB "
                         "| text |"));
    print(QStringLiteral("|---|---|---|---|---|---|---|---|---|---|---|---|"));

    for (const Input &input : Inputs) {
        const QString path = QDir(dir).filePath(QLatin1String(input.file));
        const QString bookmarks = BookmarkFile::pathForBook(path);
        // The digest that this file's open must reproduce: the GBK text for gbk.txt, the scattered
        // text for its file, and the full text for the rest.
        const QString wanted = input.encoding == Encoding::Gbk                ? expected.at(1)
                               : input.encoding == Encoding::Gb18030Scattered ? expected.at(4)
                                                                              : expected.at(0);
        std::vector<double> iconvMs;
        std::vector<double> openMs;
        std::vector<double> layoutMs;
        std::vector<double> openCpuMs;
        std::vector<double> iconvCpuMs;
        std::vector<double> bookmarkMs;
        // Peak RSS and growth keep the largest value over all rounds, not a median.
        qint64 peakKiB = 0;
        qint64 growthKiB = 0;
        bool textOk = true;
        bool iconvOk = true;
        // Each iconv run records wall time and child CPU time, taken as the change in
        // childrenCpuMs across the run. Any nonzero status sets iconvOk to false.
        const auto runIconv = [&] {
            int status = 0;
            const double cpuBefore = childrenCpuMs();
            iconvMs.push_back(timeCommand(QStringLiteral("iconv"),
                                          {QStringLiteral("-f"), QLatin1String(input.iconvFrom), QStringLiteral("-t"),
                                           QStringLiteral("UTF-16LE"), path},
                                          &status));
            iconvCpuMs.push_back(childrenCpuMs() - cpuBefore);
            iconvOk = iconvOk && status == 0;
        };
        const auto runOpen = [&] {
            // Every open is the book's first, as the bookmark file shows.
            QFile::remove(bookmarks);
            int status = 0;
            // A failed child, or a line without nine fields, marks the text WRONG and adds no
            // timings for that round.
            const QStringList figures = runChild(self, {QStringLiteral("--open"), path}, &status);
            if (status != 0 || figures.size() != 9) {
                textOk = false;
                return;
            }
            openMs.push_back(figures.at(0).toDouble());
            openCpuMs.push_back(figures.at(1).toDouble());
            layoutMs.push_back(figures.at(2).toDouble());
            bookmarkMs.push_back(figures.at(3).toDouble());
            peakKiB = std::max(peakKiB, figures.at(4).toLongLong());
            // Growth for one child is its after RSS minus its before RSS, fields 6 and 5.
            growthKiB = std::max(growthKiB, figures.at(6).toLongLong() - figures.at(5).toLongLong());
            textOk = textOk && figures.at(8) == wanted;
        };
        for (int round = 0; round < arguments.rounds; ++round) {
            // Even rounds run iconv first and odd rounds run the open first, so neither one always
            // runs second.
            if (round % 2 == 0) {
                runIconv();
                runOpen();
            } else {
                runOpen();
                runIconv();
            }
        }
        // Removes the bookmark file left by the last open.
        QFile::remove(bookmarks);
        // This happens only when every open failed; with partial failures a row is still printed,
        // marked WRONG.
        if (openMs.empty()) {
            print(QStringLiteral("| %1 | could not be opened |").arg(QLatin1String(input.label)));
            continue;
        }
        const double open = median(openMs);
        const double iconv = median(iconvMs);
        const double openCpu = median(openCpuMs);
        const double iconvCpu = median(iconvCpuMs);
        // %6%7 sit together so that " (failed)" follows the iconv time directly. With an open of
        // 300 ms and an iconv of 600 ms, the ratio prints 0.50, inside the 0.6 target.
        print(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6%7 | %8 | %9 | %10 | %11 | %12 | %13 |")
                  .arg(QLatin1String(input.label))
                  .arg(QFileInfo(path).size() / 1e6, 0, 'f', 1)
                  .arg(open, 0, 'f', 0)
                  .arg(median(layoutMs), 0, 'f', 1)
                  .arg(median(bookmarkMs), 0, 'f', 1)
                  .arg(iconv, 0, 'f', 0)
                  .arg(iconvOk ? QString() : QStringLiteral(" (failed)"))
                  .arg(open / iconv, 0, 'f', 2)
                  .arg(QStringLiteral("%1/%2").arg(openCpu, 0, 'f', 0).arg(iconvCpu, 0, 'f', 0))
                  .arg(openCpu / iconvCpu, 0, 'f', 2)
                  .arg(peakKiB / 1024.0, 0, 'f', 0)
                  .arg(growthKiB / 1024.0, 0, 'f', 0)
                  .arg(textOk ? QStringLiteral("as written") : QStringLiteral("WRONG")));
    }

    const QString utf8 = QDir(dir).filePath(QLatin1String(Inputs[0].file));
    std::vector<double> rgMs;
    std::vector<double> parseMs;
    QByteArray rgCount;
    QString chapters;
    // Each round times rg -c and a fresh --parse child on the same file. rgCount and chapters keep
    // the values from the last round.
    for (int round = 0; round < arguments.rounds; ++round) {
        int status = 0;
        rgMs.push_back(timeCommand(QStringLiteral("rg"), {QStringLiteral("-c"), QString::fromUtf8(HeadingPattern), utf8},
                                   &status, &rgCount));
        const QStringList figures = runChild(self, {QStringLiteral("--parse"), utf8}, &status);
        if (status != 0 || figures.size() != 2)
            return 1;
        parseMs.push_back(figures.at(0).toDouble());
        chapters = figures.at(1);
    }
    print(QString());
    print(QStringLiteral("chapter index of the UTF-8 file: parse %1 ms (%2 chapters), rg -c %3 ms (%4 lines), "
                         "ratio %5 (target <= 0.5)")
              .arg(median(parseMs), 0, 'f', 0)
              .arg(chapters)
              .arg(median(rgMs), 0, 'f', 0)
              .arg(QString::fromLatin1(rgCount))
              .arg(median(parseMs) / median(rgMs), 0, 'f', 2));
    // Removes the copied binary; the work folder goes with the QTemporaryDir in main.
    QFile::remove(self);
    return 0;
}

void usage()
{
    std::fprintf(stderr, "usage: bench_book [--characters N] [--rounds N] [work-dir]\n");
}

} // namespace

int main(int argc, char *argv[])
{
    // As the reader does: the books measured get the same memory.
    PageHint::keepLargeBuffersMapped();
    // The open measures a window's font and layout; the rest needs no GUI.
    const bool opening = argc == 3 && qstrcmp(argv[1], "--open") == 0;
    // The offscreen platform lets the open run without a display; a platform already set in the
    // environment is kept.
    if (opening && qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The application class must be chosen before any Qt object exists, so --open is detected from
    // raw argv. Only --open gets a QApplication, for fonts and layout.
    const std::unique_ptr<QCoreApplication> app =
        opening ? std::make_unique<QApplication>(argc, argv) : std::make_unique<QCoreApplication>(argc, argv);
    const QStringList args = app->arguments();
    if (opening)
        return measureOpen(args.at(2));
    // Child modes need exact argument counts; anything else is parsed as orchestrator options.
    if (args.size() == 4 && args.at(1) == QLatin1String("--generate"))
        return generate(args.at(2), args.at(3).toLongLong());
    if (args.size() == 3 && args.at(1) == QLatin1String("--parse"))
        return measureParse(args.at(2));

    Arguments arguments;
    // The first argument not starting with '-' is the work folder. A second one, an unknown option
    // or a flag without its value prints usage and exits with 2.
    for (int i = 1; i < args.size(); ++i) {
        bool ok = true;
        if (args.at(i) == QLatin1String("--characters") && i + 1 < args.size())
            arguments.characters = args.at(++i).toLongLong(&ok);
        else if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size())
            arguments.rounds = args.at(++i).toInt(&ok);
        else if (!args.at(i).startsWith(QLatin1Char('-')) && arguments.dir.isEmpty())
            arguments.dir = args.at(i);
        else
            ok = false;
        // This check runs after each argument, so a bad --characters or --rounds value fails at
        // once. With no arguments, the loop does not run and the valid defaults apply.
        if (!ok || arguments.characters < 1000 || arguments.rounds < 1) {
            usage();
            return 2;
        }
    }
    std::unique_ptr<QTemporaryDir> temporary;
    // Either way the run works inside a fresh QTemporaryDir, which removes itself and its contents
    // when temporary is destroyed as main returns.
    if (arguments.dir.isEmpty()) {
        temporary = std::make_unique<QTemporaryDir>();
        if (!temporary->isValid())
            return 1;
        arguments.dir = temporary->path();
    } else {
        // A folder of its own inside the one given, gone when the run ends.
        temporary = std::make_unique<QTemporaryDir>(QDir(arguments.dir).filePath(QStringLiteral("bench-book-XXXXXX")));
        if (!temporary->isValid())
            return 1;
        arguments.dir = temporary->path();
    }
    return orchestrate(arguments);
}
