/*
 * Compares how long the reader and a minimal Qt program take from launch to their first painted
 * window, as FirstPaintWatch measures it. Arguments give verbosity, the raster yardstick, the
 * round count and the reader's path. The reader runs from a copy of its folder in a temporary
 * directory, with its settings rewritten before each start. One uncounted start of each comes
 * first, then rounds alternate the order, and the median, minimum, maximum and two reader/minimal
 * ratios are printed.
 */
#include "firstpaintwatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QVector>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

constexpr int TimeoutMs = 20000;

// Takes a copy so that sorting leaves the caller's order alone: {3, 1, 2} gives 2, and {4, 1, 3,
// 2} gives (2 + 3) / 2 = 2.5. An empty vector is never passed, as rounds is at least 1.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    const int n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The reader keeps its settings beside itself: a copy of its folder of its
// own, with the settings file written anew before every start, makes each
// start a first start that touches no one's settings.
bool copyProgramFolder(const QString &from, const QString &to)
{
    // The error_code form reports failure instead of throwing; only the copy's outcome is
    // returned, and the removals below are not checked.
    std::error_code error;
    std::filesystem::copy(from.toStdString(), to.toStdString(),
                          std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing,
                          error);
    QFile::remove(to + QStringLiteral("/myconfig.ini"));
    QDir(to + QStringLiteral("/update")).removeRecursively();
    return !error;
}

// Above the other windows, as the yardstick is.
bool writeFreshSettings(const QString &folder)
{
    QFile ini(folder + QStringLiteral("/myconfig.ini"));
    if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return ini.write("[window]\nisTop=true\n") > 0;
}

void printRow(const char *name, QVector<double> times)
{
    std::sort(times.begin(), times.end());
    std::printf("%-8s %8.1f %8.1f %8.1f\n", name, median(times), times.first(), times.last());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    // removeAll returns how many it took out, so each flag may stand anywhere and is gone before
    // the positional arguments are read.
    const bool verbose = arguments.removeAll(QStringLiteral("-v")) > 0;
    const bool raster = arguments.removeAll(QStringLiteral("--raster")) > 0;
    bool numeric = false;
    const int rounds = arguments.value(0, QStringLiteral("20")).toInt(&numeric);
    const QString reader = arguments.value(1, QStringLiteral(READER_PROGRAM));
    const QString minimal = QString::fromUtf8(raster ? MINIMAL_RASTER_PROGRAM : MINIMAL_PROGRAM);
    // A non-numeric, zero or negative count, or more than two positional arguments, gives exit
    // code 2.
    if (!numeric || rounds < 1 || arguments.size() > 2) {
        std::fprintf(stderr, "usage: bench_startup [-v] [--raster] [rounds (20)] [reader program (%s)]\n",
                     READER_PROGRAM);
        return 2;
    }

    FirstPaintWatch watch;
    if (!watch.problem().isEmpty()) {
        std::fprintf(stderr, "bench_startup: %s\n", qPrintable(watch.problem()));
        return 1;
    }
    QTemporaryDir readerFolder;
    QTemporaryDir workingDir;
    const QString readerCopy = readerFolder.filePath(QFileInfo(reader).fileName());
    if (!copyProgramFolder(QFileInfo(reader).absolutePath(), readerFolder.path())) {
        std::fprintf(stderr, "bench_startup: cannot copy the folder of %s\n", qPrintable(reader));
        return 1;
    }

    // Every launch writes this, so it is read right after each call, before the next call
    // overwrites it.
    double mappedMs = 0;
    const auto timeReader = [&] {
        if (!writeFreshSettings(readerFolder.path()))
            return -1.0;
        return watch.launchToFirstPaint(readerCopy, workingDir.path(), TimeoutMs, &mappedMs);
    };
    const auto timeMinimal = [&] { return watch.launchToFirstPaint(minimal, workingDir.path(), TimeoutMs, &mappedMs); };

    // One start of each first, uncounted, so that both meet a warm file cache.
    if (timeMinimal() < 0 || timeReader() < 0) {
        std::fprintf(stderr, "bench_startup: a program showed no painted window within %d ms\n", TimeoutMs);
        return 1;
    }

    QVector<double> minimalTimes;
    QVector<double> readerTimes;
    QVector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        // Alternate which goes first, so that neither always follows the other.
        const double first = round % 2 ? timeReader() : timeMinimal();
        const double firstMapped = mappedMs;
        const double second = round % 2 ? timeMinimal() : timeReader();
        const double secondMapped = mappedMs;
        const double minimalMs = round % 2 ? second : first;
        const double readerMs = round % 2 ? first : second;
        if (minimalMs < 0 || readerMs < 0) {
            std::fprintf(stderr, "bench_startup: round %d: a program showed no painted window\n", round + 1);
            return 1;
        }
        minimalTimes << minimalMs;
        readerTimes << readerMs;
        // Reader 300 ms against minimal 200 ms gives 1.5.
        ratios << readerMs / minimalMs;
        if (verbose)
            std::printf("round %2d: minimal %7.1f ms (mapped at %7.1f), reader %7.1f ms (mapped at %7.1f)\n",
                        round + 1, minimalMs, round % 2 ? secondMapped : firstMapped, readerMs,
                        round % 2 ? firstMapped : secondMapped);
    }

    std::printf("launch to first painted window, %d alternated rounds (ms)\n", rounds);
    std::printf("%-8s %8s %8s %8s\n", "program", "median", "min", "max");
    printRow("minimal", minimalTimes);
    printRow("reader", readerTimes);
    // The first divides the two medians; the second takes each round's own ratio, so the two
    // programs' times within one round are compared with each other.
    std::printf("ratio reader/minimal: %.2f (of the medians), %.2f (median of the rounds' ratios)\n",
                median(readerTimes) / median(minimalTimes), median(ratios));
    return 0;
}
