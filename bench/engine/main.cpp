#include "config/readerconfig.h"
#include "engine/reader.h"
#include "generatedbook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QSize>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// Turns a generated 10 MB book forward page by page to its end and back to
// its start, timing every turn (layout plus the bookmark file rewrite), then
// going back from every fifth of those pages reached by a jump, then times
// the bookmark rewrites alone, and one forward layout alone, at the same
// positions. Without a size it does so at three pages, one after the other:
// 600 x 400 with 16 px, 1400 x 900 and 1920 x 1080 with 14 px.
//
// Run: QT_QPA_PLATFORM=offscreen build/bench/engine/bench_engine [megabytes [folder]] [WxH] [Npx] [progress] [plain]
// A size such as 1920x1080 (and a pixel size such as 14px) times that page
// alone. The word progress turns on the line under the page, which takes its
// height from the page; plain lays lines out without the punctuation rules.

namespace {

constexpr qint64 FrameNs = 16'000'000;

struct Summary
{
    double medianMs = 0;
    double p99Ms = 0;
    double slowestMs = 0;
    double totalMs = 0;
    int overBudget = 0;
};

Summary summarise(std::vector<qint64> ns)
{
    Summary s;
    if (ns.empty())
        return s;
    for (const qint64 t : ns) {
        s.totalMs += t / 1e6;
        s.overBudget += t > FrameNs ? 1 : 0;
    }
    std::sort(ns.begin(), ns.end());
    s.medianMs = ns[ns.size() / 2] / 1e6;
    s.p99Ms = ns[std::min(ns.size() - 1, ns.size() * 99 / 100)] / 1e6;
    s.slowestMs = ns.back() / 1e6;
    return s;
}

void print(const char *name, std::size_t turns, const Summary &s)
{
    std::printf("%-17s %6zu turns  median %.3f ms  p99 %.3f ms  slowest %.3f ms  over 16 ms: %d\n",
                name, turns, s.medianMs, s.p99Ms, s.slowestMs, s.overBudget);
}

// The machine is shared: the thread's own processor time shows what a turn
// costs when nothing else is running.
qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

struct PageSize
{
    QSize size;
    int pixels;
};

// Turns the pages of the book at path at one page size and prints the rows.
void run(const QString &path, const QString &text, qint64 bytes, const PageSize &page, const QStringList &words)
{
    ReaderConfig config;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(page.pixels);
    config.font = font;
    config.lineSpace = 2;
    config.pageRect = QRect(QPoint(0, 0), page.size);
    config.showProgress = words.contains(QLatin1String("progress"));
    config.punctuationRules = !words.contains(QLatin1String("plain"));
    Reader reader(&config);
    reader.openBook(path);
    Book *book = reader.getBook();

    // Let the chapter index finish so that it does not compete for the CPU.
    const int chapters = generatedChapterCount(text);
    QElapsedTimer wait;
    wait.start();
    while (book->getContents()->size() < chapters && wait.elapsed() < 120000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

    std::vector<qint64> forward;
    std::vector<qint64> backward;
    std::vector<qint64> forwardCpu;
    std::vector<qint64> backwardCpu;
    std::vector<int> visited{reader.getCurrentOffset()};
    QElapsedTimer timer;
    const auto turn = [&](const std::function<bool()> &step, std::vector<qint64> &times, std::vector<qint64> &cpu) {
        for (;;) {
            const qint64 cpuStart = threadCpuNs();
            timer.start();
            const bool moved = step();
            const qint64 ns = timer.nsecsElapsed();
            if (!moved)
                return;
            times.push_back(ns);
            cpu.push_back(threadCpuNs() - cpuStart);
            visited.push_back(reader.getCurrentOffset());
        }
    };
    turn([&] { return reader.nextPage(); }, forward, forwardCpu);
    turn([&] { return reader.backPage(); }, backward, backwardCpu);

    // Going back retraces the pages turned forward; after a jump (contents,
    // bookmarks, find) or a relayout it has to find the page ending there.
    std::vector<qint64> afterJump;
    std::vector<qint64> afterJumpCpu;
    for (std::size_t i = 1; i < visited.size(); i += 5) {
        reader.jumpToPosition(visited[i]);
        const qint64 cpuStart = threadCpuNs();
        timer.start();
        if (!reader.backPage())
            break;
        afterJump.push_back(timer.nsecsElapsed());
        afterJumpCpu.push_back(threadCpuNs() - cpuStart);
    }

    // Replayed as the turns ran, a rewrite then a layout at each position,
    // so that both meet the disk as the turns did.
    std::vector<qint64> writes;
    std::vector<qint64> layouts;
    writes.reserve(visited.size());
    layouts.reserve(visited.size());
    for (const int offset : visited) {
        timer.start();
        book->setDefaultOffset(offset);
        writes.push_back(timer.nsecsElapsed());
        timer.start();
        reader.calc(text, offset, Reader::NoEnd, false);
        layouts.push_back(timer.nsecsElapsed());
    }

    std::vector<qint64> all = forward;
    all.insert(all.end(), backward.begin(), backward.end());
    std::vector<qint64> cpu = forwardCpu;
    cpu.insert(cpu.end(), backwardCpu.begin(), backwardCpu.end());
    const Summary total = summarise(all);
    const Summary write = summarise(writes);

    std::printf("\nbook: %.1f MB UTF-8, %d characters, %d chapters; page %d x %d, "
                "WenQuanYi Micro Hei %d px, line space 2, %d characters on the first page%s%s\n",
                bytes / 1048576.0, int(text.size()), int(book->getContents()->size()),
                page.size.width(), page.size.height(), page.pixels,
                int(visited.size() > 1 ? visited[1] : 0), config.showProgress ? ", progress line shown" : "",
                config.punctuationRules ? ", punctuation rules" : ", plain lines");
    print("forward", forward.size(), summarise(forward));
    print("  the same, cpu", forwardCpu.size(), summarise(forwardCpu));
    print("backward", backward.size(), summarise(backward));
    print("  the same, cpu", backwardCpu.size(), summarise(backwardCpu));
    print("all", all.size(), total);
    print("all, cpu", cpu.size(), summarise(cpu));
    print("back after a jump", afterJump.size(), summarise(afterJump));
    print("  the same, cpu", afterJumpCpu.size(), summarise(afterJumpCpu));
    print("bookmark", writes.size(), write);
    print("layout", layouts.size(), summarise(layouts));
    std::printf("bookmark rewrite share of turn time: %.1f %%\n",
                total.totalMs > 0 ? 100.0 * write.totalMs / total.totalMs : 0.0);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    // A size (1920x1080) and a pixel size (14px) may stand anywhere; the
    // other words keep their places.
    const QRegularExpression sizeForm(QStringLiteral("^(\\d+)x(\\d+)$"));
    const QRegularExpression pixelForm(QStringLiteral("^(\\d+)px$"));
    QStringList positional;
    QSize size;
    int pixels = 0;
    for (int i = 1; i < argc; ++i) {
        const QString word = QString::fromLocal8Bit(argv[i]);
        const QRegularExpressionMatch sized = sizeForm.match(word);
        const QRegularExpressionMatch pixelled = pixelForm.match(word);
        if (sized.hasMatch())
            size = QSize(sized.captured(1).toInt(), sized.captured(2).toInt());
        else if (pixelled.hasMatch())
            pixels = pixelled.captured(1).toInt();
        else
            positional << word;
    }
    const int megabytes = !positional.isEmpty() ? std::max(1, positional.value(0).toInt()) : 10;

    // A folder on tmpfs (e.g. /dev/shm) shows the turn without the disk's
    // share of the bookmark rewrite.
    const auto dir = positional.size() > 1
        ? std::make_unique<QTemporaryDir>(positional.at(1) + "/bench-XXXXXX")
        : std::make_unique<QTemporaryDir>();
    const QString path = dir->filePath("novel.txt");
    // Most characters take three bytes in UTF-8; a second try makes up for
    // the narrow ones.
    const qint64 target = qint64(megabytes) * 1024 * 1024;
    QString text = generatedBook(int(target / 3));
    QByteArray bytes = text.toUtf8();
    if (bytes.size() < target) {
        text = generatedBook(int(target * text.size() / bytes.size()) + 1000);
        bytes = text.toUtf8();
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return 1;
    file.close();

    // Words after the folder: progress shows the line under the page, plain
    // breaks lines by width alone (no punctuation rules).
    const QStringList words = positional.mid(2);
    std::vector<PageSize> pages;
    if (size.isValid())
        pages.push_back({size, pixels > 0 ? pixels : 16});
    else
        pages = {{QSize(600, 400), pixels > 0 ? pixels : 16},
                 {QSize(1400, 900), pixels > 0 ? pixels : 14},
                 {QSize(1920, 1080), pixels > 0 ? pixels : 14}};
    for (const PageSize &page : pages)
        run(path, text, bytes.size(), page, words);
    return 0;
}
