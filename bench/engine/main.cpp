#include "config/readerconfig.h"
#include "engine/reader.h"
#include "generatedbook.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

// Turns a generated 10 MB book forward page by page to its end and back to
// its start at a 600 x 400 page, timing every turn (layout plus the
// bookmark file rewrite), then going back from every fifth of those pages
// reached by a jump, then times the bookmark rewrites alone, and one
// forward layout alone, at the same positions.
//
// Run: QT_QPA_PLATFORM=offscreen build-engine/bench/engine/bench_engine [megabytes [folder [progress] [plain]]]
// The word progress turns on the line under the page, which takes its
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

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int megabytes = argc > 1 ? std::max(1, atoi(argv[1])) : 10;

    // A folder on tmpfs (e.g. /dev/shm) shows the turn without the disk's
    // share of the bookmark rewrite.
    const auto dir = argc > 2
        ? std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(argv[2]) + "/bench-XXXXXX")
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

    ReaderConfig config;
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(16);
    config.font = font;
    config.lineSpace = 2;
    config.pageRect = QRect(0, 0, 600, 400);
    // Words after the folder: progress shows the line under the page, plain
    // breaks lines by width alone (no punctuation rules).
    QStringList words;
    for (int i = 3; i < argc; ++i)
        words << QString::fromLocal8Bit(argv[i]);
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
        app.processEvents(QEventLoop::AllEvents, 50);

    std::vector<qint64> forward;
    std::vector<qint64> backward;
    std::vector<qint64> cpu;
    std::vector<int> visited{reader.getCurrentOffset()};
    QElapsedTimer timer;
    const auto turn = [&](const std::function<bool()> &step, std::vector<qint64> &times) {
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
    turn([&] { return reader.nextPage(); }, forward);
    turn([&] { return reader.backPage(); }, backward);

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
    const Summary total = summarise(all);
    const Summary write = summarise(writes);

    std::printf("book: %.1f MB UTF-8, %d characters, %d chapters; page 600 x 400, "
                "WenQuanYi Micro Hei 16 px, line space 2, %d characters on the first page%s%s\n",
                bytes.size() / 1048576.0, int(text.size()), int(book->getContents()->size()),
                int(visited.size() > 1 ? visited[1] : 0), config.showProgress ? ", progress line shown" : "",
                config.punctuationRules ? ", punctuation rules" : ", plain lines");
    print("forward", forward.size(), summarise(forward));
    print("backward", backward.size(), summarise(backward));
    print("all", all.size(), total);
    print("back after a jump", afterJump.size(), summarise(afterJump));
    print("  the same, cpu", afterJumpCpu.size(), summarise(afterJumpCpu));
    print("all, cpu", cpu.size(), summarise(cpu));
    print("bookmark", writes.size(), write);
    print("layout", layouts.size(), summarise(layouts));
    std::printf("bookmark rewrite share of turn time: %.1f %%\n",
                total.totalMs > 0 ? 100.0 * write.totalMs / total.totalMs : 0.0);
    return 0;
}
