#include "novelgenerator.h"
#include "procstatus.h"

#include "book/book.h"
#include "book/parsecontentthread.h"
#include "book/textdecoding.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kNovelBytes = 100LL * 1000 * 1000;
constexpr int kRounds = 3;

const char *const kHeadingPattern =
    "^\\s*(第[0-9一二三四五六七八九零〇十百千万\\s]+章|第[0-9一二三四五六七八九零〇十百千万\\s]+回"
    "|第[0-9一二三四五六七八九零〇十百千万\\s]+节|第[0-9一二三四五六七八九零〇十百千万\\s]+卷"
    "|第[0-9一二三四五六七八九零〇十百千万\\s]+\\s+\\w{1,16})";

struct Input
{
    const char *file;
    const char *iconvName;
    const char *codec;
};

constexpr Input kInputs[] = {
    {"novel-utf8.txt", "UTF-8", "UTF-8"},
    {"novel-gb18030.txt", "GB18030", "GB18030"},
    {"novel-utf16le.txt", "UTF-16LE", "UTF-16LE"},
};

void print(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

int generate(const QString &dir)
{
    const QString text = NovelGenerator::generate(kNovelBytes);
    for (const Input &input : kInputs) {
        QFile file(QDir(dir).filePath(QLatin1String(input.file)));
        if (!file.open(QIODevice::WriteOnly))
            return 1;
        QTextCodec::ConverterState state;
        state.flags |= QTextCodec::IgnoreHeader;
        file.write(QTextCodec::codecForName(input.codec)->fromUnicode(text.constData(), text.size(), &state));
    }
    return 0;
}

// One open in a fresh process, so that the peak is the open's own.
int measureOpen(const QString &path)
{
    const qint64 before = ProcStatus::residentKiB();
    Book book;
    QElapsedTimer timer;
    timer.start();
    if (!book.open(path))
        return 1;
    const qint64 ms = timer.elapsed();
    print(QStringLiteral("%1 %2 %3 %4 %5")
              .arg(ms)
              .arg(ProcStatus::peakResidentKiB())
              .arg(before)
              .arg(ProcStatus::residentKiB())
              .arg(book.getWords()));
    return 0;
}

int measureParse(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 1;
    QString text = decodeBookText(file.readAll());
    QList<Content> list;
    ParseContentThread parser(&text, &list);
    QEventLoop loop;
    QObject::connect(&parser, &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
    QElapsedTimer timer;
    timer.start();
    parser.parse(&text);
    loop.exec();
    print(QStringLiteral("%1 %2").arg(timer.elapsed()).arg(list.size()));
    return 0;
}

QStringList runSelf(const QStringList &arguments)
{
    QProcess process;
    process.start(QCoreApplication::applicationFilePath(), arguments);
    process.waitForFinished(-1);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
}

// Wall time of a command with its output thrown away; *output gets stdout
// when asked for.
qint64 timeCommand(const QString &program, const QStringList &arguments, QByteArray *output = nullptr)
{
    QProcess process;
    if (!output)
        process.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, arguments);
    process.waitForFinished(-1);
    const qint64 ms = timer.elapsed();
    if (output)
        *output = process.readAllStandardOutput().trimmed();
    return ms;
}

int orchestrate(const QString &dir)
{
    print(QStringLiteral("generating %1 MB novel in %2 ...").arg(kNovelBytes / 1000000).arg(dir));
    if (runSelf({QStringLiteral("--generate"), dir}).join(QString()) != QString())
        return 1;

    print(QStringLiteral("best of %1 runs; times in ms, memory in MiB").arg(kRounds));
    for (const Input &input : kInputs) {
        const QString path = QDir(dir).filePath(QLatin1String(input.file));
        const double fileMiB = QFileInfo(path).size() / 1048576.0;
        qint64 iconvMs = std::numeric_limits<qint64>::max();
        qint64 openMs = iconvMs;
        QStringList best;
        for (int round = 0; round < kRounds; ++round) {
            iconvMs = std::min(iconvMs, timeCommand(QStringLiteral("iconv"),
                                                    {QStringLiteral("-f"), QLatin1String(input.iconvName),
                                                     QStringLiteral("-t"), QStringLiteral("UTF-16LE"), path}));
            const QStringList figures = runSelf({QStringLiteral("--open"), path});
            if (figures.size() != 5)
                return 1;
            if (figures.at(0).toLongLong() < openMs) {
                openMs = figures.at(0).toLongLong();
                best = figures;
            }
        }
        const double peakMiB = best.at(1).toLongLong() / 1024.0;
        const double baseMiB = best.at(2).toLongLong() / 1024.0;
        const double afterMiB = best.at(3).toLongLong() / 1024.0;
        const double textMiB = best.at(4).toLongLong() * 2 / 1048576.0;
        print(QStringLiteral("%1: file %2 MiB, text %3 MiB | Book::open %4 ms, iconv %5 ms, ratio %6 (target <= 1.5)")
                  .arg(QLatin1String(input.file))
                  .arg(fileMiB, 0, 'f', 1)
                  .arg(textMiB, 0, 'f', 1)
                  .arg(openMs)
                  .arg(iconvMs)
                  .arg(double(openMs) / iconvMs, 0, 'f', 2));
        print(QStringLiteral("    peak RSS %1 MiB (process before open %2 MiB), limit file + 2 x text + 64 = %3 MiB;"
                             " RSS after open %4 MiB, i.e. %5 MiB above the start for %6 MiB of text")
                  .arg(peakMiB, 0, 'f', 1)
                  .arg(baseMiB, 0, 'f', 1)
                  .arg(fileMiB + 2 * textMiB + 64, 0, 'f', 1)
                  .arg(afterMiB, 0, 'f', 1)
                  .arg(afterMiB - baseMiB, 0, 'f', 1)
                  .arg(textMiB, 0, 'f', 1));
    }

    const QString utf8 = QDir(dir).filePath(QLatin1String(kInputs[0].file));
    qint64 rgMs = std::numeric_limits<qint64>::max();
    qint64 parseMs = rgMs;
    QByteArray rgCount;
    QString chapters;
    for (int round = 0; round < kRounds; ++round) {
        rgMs = std::min(rgMs, timeCommand(QStringLiteral("rg"), {QStringLiteral("-c"), QString::fromUtf8(kHeadingPattern), utf8}, &rgCount));
        const QStringList figures = runSelf({QStringLiteral("--parse"), utf8});
        if (figures.size() != 2)
            return 1;
        parseMs = std::min(parseMs, figures.at(0).toLongLong());
        chapters = figures.at(1);
    }
    print(QStringLiteral("chapter index: parse %1 ms (%2 chapters), rg -c %3 ms (%4 lines), ratio %5 (target <= 0.5)")
              .arg(parseMs)
              .arg(chapters)
              .arg(rgMs)
              .arg(QString::fromLatin1(rgCount))
              .arg(double(parseMs) / rgMs, 0, 'f', 2));
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args.at(1) == QLatin1String("--generate"))
        return generate(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--open"))
        return measureOpen(args.at(2));
    if (args.size() == 3 && args.at(1) == QLatin1String("--parse"))
        return measureParse(args.at(2));
    if (args.size() == 2)
        return orchestrate(args.at(1));
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    return orchestrate(dir.path());
}
