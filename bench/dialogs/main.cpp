/*
 * Benchmarks the find dialog on generated books. Seeded random generators build Chinese novel-like
 * text or lower-case English prose, and a FindDialog is driven only through its child widgets,
 * found by object name. Opening, 查找 and next are timed in wall or thread processor time. An
 * argument picks one run: --latin sets Latin keywords against the Chinese one at one size, --open
 * times how long the dialog takes to appear at three places in the book, and --keywords sets it
 * against rg. With no argument it measures 100 MB and 9 MB books and the DescribedFind method.
 * Every figure is printed and flushed as soon as it is known.
 */
#include "benchprocess.h"
#include "describedfind.h"
#include "dialogs/finddialog.h"
#include "dialogs/keywordfinder.h"
#include "modalanswerer.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QtTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <numeric>

#include <sys/resource.h>
#include <time.h>

namespace {

// Planted by generateBook and searched for by default; two characters, six bytes in UTF-8.
const QString Keyword = QStringLiteral("星辰");

// A novel-like text: chapters of indented paragraphs of common Chinese
// characters, about `bytes` long in UTF-8, with the keyword planted about
// `occurrences` times.
QString generateBook(qint64 bytes, int occurrences, quint32 seed)
{
    // Every character of the pool, the punctuation included, takes three bytes in UTF-8, which is
    // why the target count of characters is bytes / 3.
    const QString pool = QStringLiteral(
        "的一是了我不人在他有这个上们来到时大地为子中你说生国年着就那和要她出也得里后自以会家可下而过天去能对小多然于心学么之都好看起发当没成只如事把还用第样道想作种开美总从无情己面最女但现前些所同日手又行意动方期它头经长儿回位分爱老因很给名法间斯知世什两次使身者被高已亲其进此话常与活正感，。");
    // For example, 9'000'000 bytes give 3'000'000 characters; the loop stops at the first
    // paragraph end past that count, so the text runs a little over.
    const qint64 characters = bytes / 3;
    QRandomGenerator random(seed);
    QString text;
    text.reserve(int(characters + 1024));
    int chapter = 0;
    while (text.size() < characters) {
        // A heading opens the text (size 0, chapter 0), and then the first paragraph that starts
        // at or past each further 60'000 characters: at 120'500 characters with chapter 2 done, 2
        // >= 2 adds chapter 3.
        if (text.size() / 60000 >= chapter)
            text += QStringLiteral("第%1章 风雨\n").arg(++chapter);
        text += QStringLiteral("　　");
        // Paragraphs are 40 to 299 characters long, as bounded(260) returns 0 to 259.
        const int length = 40 + int(random.bounded(260));
        for (int i = 0; i < length; ++i) {
            // Each character slot becomes the keyword with chance occurrences / characters, so
            // about `occurrences` are planted over the whole text; 50'000 in 33'333'333 slots is
            // about one in 667. The fixed seed makes every run see the same text.
            if (random.bounded(quint32(characters)) < quint32(occurrences))
                text += Keyword;
            else
                text += pool.at(int(random.bounded(pool.size())));
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// Lower-case English prose of about `bytes` bytes: common words, sentences
// and paragraphs, so that "ee" occurs often and "eq" never.
QString generateEnglish(qint64 bytes, quint32 seed)
{
    // "were", "been", "between" and "little" stand twice, so they are drawn twice as often. No
    // word holds "eq", and words are joined only by a space or ". ", so "eq" never forms across
    // them.
    const QStringList words = QStringLiteral(
        "the of and to in that was he it his with as had for she not but be her at on by which have you all "
        "from were this they said one so there been would their my me him no when an more could were what "
        "into out some if then them very see free tree been sleep street keep seemed feet green need three "
        "between deep queen agreed week indeed between seen feel cheer asleep upon time little great house "
        "never before long through after most other only over such know well about little")
        .split(QLatin1Char(' '), Qt::SkipEmptyParts);
    QRandomGenerator random(seed);
    QString text;
    // ASCII only, so characters and bytes match, and size() < bytes stops at the first paragraph
    // end past the target.
    text.reserve(int(bytes + 1024));
    while (text.size() < bytes) {
        // Each paragraph is 2 to 7 sentences of 6 to 23 words; the last word of a sentence takes
        // the full stop instead of a space.
        const int sentences = 2 + int(random.bounded(6));
        for (int s = 0; s < sentences; ++s) {
            const int length = 6 + int(random.bounded(18));
            for (int w = 0; w < length; ++w) {
                text += words.at(int(random.bounded(words.size())));
                text += w + 1 < length ? QLatin1Char(' ') : QLatin1Char('.');
            }
            text += QLatin1Char(' ');
        }
        text += QLatin1Char('\n');
    }
    return text;
}

// The peak resident set of the whole process so far, in KiB, or -1 when the file or the line is
// missing; mid(6) skips "VmHWM:".
qint64 peakMemoryKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// openMs and findMs are whole milliseconds from QElapsedTimer::elapsed, while nextMs holds
// fractions from nsecsElapsed; count is the number of occurrences that the dialog or DescribedFind
// reports.
struct Steps
{
    qint64 openMs = 0;
    qint64 findMs = 0;
    QVector<double> nextMs;
    int count = 0;
};

// With no next steps (the --latin runs pass 0), one aligned row is printed; otherwise two lines
// carry the mean and the worst next time. The MB figure re-encodes the text to UTF-8 on every
// call.
void report(const char *what, const QString &text, const Steps &steps)
{
    if (steps.nextMs.isEmpty()) {
        std::printf("%-34s %6.1f MB  find %7lld ms  occurrences %d\n", what, text.toUtf8().size() / 1e6,
                    steps.findMs, steps.count);
        std::fflush(stdout);
        return;
    }
    const double mean = std::accumulate(steps.nextMs.cbegin(), steps.nextMs.cend(), 0.0) / steps.nextMs.size();
    const double worst = *std::max_element(steps.nextMs.cbegin(), steps.nextMs.cend());
    std::printf("%s: %.1f MB UTF-8, %d characters, keyword occurrences %d\n", what,
                text.toUtf8().size() / 1e6, int(text.size()), steps.count);
    std::printf("  open %lld ms, find %lld ms, next x%d mean %.2f ms, worst %.2f ms\n",
                steps.openMs, steps.findMs, int(steps.nextMs.size()), mean, worst);
    std::fflush(stdout);
}

double elapsedMs(const QElapsedTimer &timer)
{
    return timer.nsecsElapsed() / 1e6;
}

// The timer spans construction, show and one pass of pending events. The dialog is destroyed after
// elapsed() is read, so its teardown falls outside the time.
qint64 openAt(QString &text, int offset)
{
    QElapsedTimer timer;
    timer.start();
    FindDialog dialog(&text, offset);
    dialog.show();
    QCoreApplication::processEvents();
    return timer.elapsed();
}

// The dialog holds &text, so text must outlive it; the dialog is destroyed when the unique_ptr
// leaves scope at return. Each click is followed by processEvents, so that queued work the click
// starts falls inside its time.
Steps runFindDialog(QString &text, const QString &keyword = Keyword, int nextSteps = 100)
{
    Steps steps;
    QElapsedTimer timer;
    timer.start();
    auto dialog = std::make_unique<FindDialog>(&text, 0);
    dialog->show();
    QCoreApplication::processEvents();
    steps.openMs = timer.elapsed();

    dialog->findChild<QLineEdit *>(QStringLiteral("et_keyword"))->setText(keyword);
    timer.restart();
    dialog->findChild<QPushButton *>(QStringLiteral("btn_find"))->click();
    QCoreApplication::processEvents();
    steps.findMs = timer.elapsed();
    // The count is read from the label's text; text that is not a number gives 0.
    steps.count = dialog->findChild<QLabel *>(QStringLiteral("tv_count"))->text().toInt();

    QPushButton *next = dialog->findChild<QPushButton *>(QStringLiteral("btn_next"));
    for (int i = 0; i < nextSteps; ++i) {
        timer.restart();
        next->click();
        QCoreApplication::processEvents();
        steps.nextMs.append(elapsedMs(timer));
    }
    return steps;
}

// The same phases as runFindDialog, on a bare 613 x 523 dialog with a read-only preview that
// DescribedFind is given. The keyword is set directly rather than through a field, and there are
// always 100 next steps.
Steps runDescribed(const QString &text)
{
    Steps steps;
    QElapsedTimer timer;
    timer.start();
    QDialog dialog;
    dialog.resize(613, 523);
    auto *layout = new QVBoxLayout(&dialog);
    auto *preview = new QPlainTextEdit(&dialog);
    preview->setReadOnly(true);
    layout->addWidget(preview);
    DescribedFind find(text, 0, preview);
    dialog.show();
    QCoreApplication::processEvents();
    steps.openMs = timer.elapsed();

    find.setKeyword(Keyword);
    timer.restart();
    find.find();
    QCoreApplication::processEvents();
    steps.findMs = timer.elapsed();
    steps.count = find.count;

    for (int i = 0; i < 100; ++i) {
        timer.restart();
        find.next();
        QCoreApplication::processEvents();
        steps.nextMs.append(elapsedMs(timer));
    }
    return steps;
}

// An overload for QVector: it returns the upper middle value of a sorted copy (of 4 values, the
// third), or 0 when empty, where the std::vector one in benchprocess.h averages the two middle
// values.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}

// From the call until the dialog has shown and painted, at the start, the
// middle and the last page of the book; medians of `rounds`.
void timeOpening(const char *what, QString &text, int rounds)
{
    // Offsets at the start, half way, and 10 characters before the end. The printed percentage
    // divides by max(1, size) so that the division stays defined.
    for (const int offset : {0, int(text.size() / 2), int(text.size()) - 10}) {
        QVector<double> wall, cpu;
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer timer;
            timer.start();
            const double start = threadCpuMs();
            {
                FindDialog dialog(&text, offset);
                dialog.show();
                QCoreApplication::processEvents();
                cpu.append(threadCpuMs() - start);
                wall.append(elapsedMs(timer));
            }
            QCoreApplication::processEvents();
        }
        std::printf("%-8s %6.1f MB  open at %5.1f %%  CPU %7.1f ms  wall %7.1f ms\n", what,
                    text.toUtf8().size() / 1e6, 100.0 * offset / std::max(1, int(text.size())), median(cpu),
                    median(wall));
        std::fflush(stdout);
    }
}

// 查找 in the dialog against `rg -c -F` on the same text's UTF-8 file, each
// keyword `rounds` times, alternately one side first; processor time, so
// that a busy machine disturbs the figures less. The dialog counts case
// blind, rg -F case by case: rg's count of lines is only for reading along.
void compareWithRipgrep(const char *script, const QString &text, const QStringList &keywords, int rounds)
{
    // rg reads the text as this UTF-8 file; the folder and the file are removed when dir leaves
    // scope.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.txt"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0) {
            std::printf("cannot write %s\n", qPrintable(path));
            return;
        }
    }
    // FindDialog takes a non-const pointer, so it gets a copy, and the caller's const text stays
    // as it was.
    QString copy = text;
    FindDialog dialog(&copy, 0);
    dialog.show();
    QCoreApplication::processEvents();
    auto *keywordField = dialog.findChild<QLineEdit *>(QStringLiteral("et_keyword"));
    auto *findButton = dialog.findChild<QPushButton *>(QStringLiteral("btn_find"));
    auto *count = dialog.findChild<QLabel *>(QStringLiteral("tv_count"));
    // A keyword that is not found ends in a message box, answered at once.
    ModalAnswerer answerer;
    // Built on the original text, it gives a third timing: counting alone, without the dialog.
    KeywordFinder finder(text);

    for (const QString &keyword : keywords) {
        QVector<double> ours, ripgrep, counting;
        QString lines;
        for (int round = 0; round < rounds; ++round) {
            for (int side = 0; side < 2; ++side) {
                // Rounds alternate which side goes first: round 0 runs the dialog and then rg,
                // round 1 runs rg and then the dialog, so neither side always runs first.
                if ((side + round) % 2 == 0) {
                    // Clearing first makes every round's setText a change of text, as the first
                    // round's was.
                    keywordField->clear();
                    keywordField->setText(keyword);
                    // Only the click lies inside the thread CPU span; the processEvents after it
                    // falls outside, unlike in runFindDialog.
                    const double start = threadCpuMs();
                    findButton->click();
                    ours.append(threadCpuMs() - start);
                    QCoreApplication::processEvents();
                    const double countStart = threadCpuMs();
                    finder.setKeyword(keyword);
                    finder.countAll();
                    counting.append(threadCpuMs() - countStart);
                } else {
                    QProcess rg;
                    // RUSAGE_CHILDREN grows only once rg has been waited for, so the difference
                    // across waitForFinished is rg's own user plus system time.
                    const double start = childrenCpuMs();
                    rg.start(QStringLiteral("rg"), {QStringLiteral("-c"), QStringLiteral("-F"), keyword, path});
                    rg.waitForFinished(-1);
                    ripgrep.append(childrenCpuMs() - start);
                    // Kept from the last round only. rg -c prints the number of matching lines,
                    // which is empty when none match and is shown as 0.
                    lines = QString::fromUtf8(rg.readAllStandardOutput()).trimmed();
                }
            }
        }
        // A ratio above 1 means the dialog used more processor time than rg; the ratio is printed
        // as 0 when rg's median is 0.
        const double a = median(ours), b = median(ripgrep);
        std::printf("%-8s %-14s %9s %10.1f %8.1f %6.2f %10s %9.1f\n", script, qPrintable('"' + keyword + '"'),
                    qPrintable(count->text()), a, b, b > 0 ? a / b : 0.0, qPrintable(lines.isEmpty() ? "0" : lines),
                    median(counting));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Latin keywords against a Chinese one on books of the same size: the
    // time to answer 查找 must keep the same ratio at every size.
    const int latinAt = app.arguments().indexOf(QStringLiteral("--latin"));
    // indexOf gives -1 when the option is absent, and index 0 is the program, so > 0 means the
    // option was given.
    if (latinAt > 0) {
        // "eq" never occurs: the dialog says so in a message box, which is
        // answered at once (its showing is part of the time measured).
        ModalAnswerer answerer;
        // Falls back to 2 MB only when --latin is the last word; a following word that is not a
        // number gives 0.
        const double megabytes = app.arguments().value(latinAt + 1, QStringLiteral("2")).toDouble();
        const qint64 bytes = qint64(megabytes * 1e6);
        QString english = generateEnglish(bytes, 3);
        // With nextSteps 0, only opening and find are timed, and report prints its one-line form.
        report("English, \"eq\"", english, runFindDialog(english, QStringLiteral("eq"), 0));
        report("English, \"ee\"", english, runFindDialog(english, QStringLiteral("ee"), 0));
        // Freed before the Chinese book is built, so the two texts are not in memory together.
        english.clear();
        // One keyword is planted per 2000 bytes, e.g. 1000 in 2 MB. Seeds 3 and 4 are the same in
        // every mode, so the texts repeat.
        QString chinese = generateBook(bytes, int(bytes / 2000), 4);
        report("Chinese, \"星辰\"", chinese, runFindDialog(chinese, Keyword, 0));
        return 0;
    }
    // How long the dialog takes to appear on 100 MB (or N MB) books.
    const int openAtArgument = app.arguments().indexOf(QStringLiteral("--open"));
    if (openAtArgument > 0) {
        const double megabytes = app.arguments().value(openAtArgument + 1, QStringLiteral("100")).toDouble();
        // The second word after --open is the number of rounds, 5 when absent.
        const int rounds = app.arguments().value(openAtArgument + 2, QStringLiteral("5")).toInt();
        const qint64 bytes = qint64(megabytes * 1e6);
        std::printf("find dialog shown and painted, medians of %d\n", rounds);
        QString chinese = generateBook(bytes, int(bytes / 2000), 4);
        timeOpening("Chinese", chinese, rounds);
        chinese.clear();
        QString english = generateEnglish(bytes, 3);
        timeOpening("English", english, rounds);
        return 0;
    }
    // 查找 against ripgrep on 100 MB (or N MB) of English and of Chinese.
    const int keywordsAt = app.arguments().indexOf(QStringLiteral("--keywords"));
    if (keywordsAt > 0) {
        const double megabytes = app.arguments().value(keywordsAt + 1, QStringLiteral("100")).toDouble();
        const int rounds = app.arguments().value(keywordsAt + 2, QStringLiteral("5")).toInt();
        const qint64 bytes = qint64(megabytes * 1e6);
        std::printf("script   keyword           found   find CPU ms  rg CPU ms  ratio   rg lines  count CPU ms"
                    "  (medians of %d)\n",
                    rounds);
        // The same keywords go to both scripts. The generated Chinese book holds no Latin letters
        // (its only ASCII is heading digits, spaces and line ends), and the English text holds no
        // Chinese, so the not-found path is timed too.
        const QStringList keywords = {QStringLiteral("eq"), QStringLiteral("ee"), QStringLiteral("e"),
                                      QStringLiteral("Q"), QStringLiteral("the"), QStringLiteral("queen"),
                                      QStringLiteral("between the"), QStringLiteral("星辰"), QStringLiteral("的"),
                                      QStringLiteral("风雨"), QStringLiteral("第12章"), QStringLiteral("的一是了我不人")};
        compareWithRipgrep("English", generateEnglish(bytes, 3), keywords, rounds);
        compareWithRipgrep("Chinese", generateBook(bytes, int(bytes / 2000), 4), keywords, rounds);
        return 0;
    }
    // Adds DescribedFind on the 100 MB book, which is left out by default.
    const bool describedOnLarge = app.arguments().contains(QStringLiteral("--described-on-large"));

    // About 33.3 million characters with 50'000 planted keywords, about one per 2000 bytes as in
    // the other modes; chapters start every 60'000 characters, about 556 of them.
    QString large = generateBook(100'000'000, 50'000, 1);
    report("find dialog, 100 MB book", large, runFindDialog(large));
    // Ten characters before the end, the dialog opens on the last page.
    std::printf("  open at the last page %lld ms\n", openAt(large, large.size() - 10));
    // VmHWM covers the whole run so far, the 100 MB book and its search included.
    std::printf("  peak memory so far %lld KiB\n", peakMemoryKiB());

    // 9 MB with 3'864 planted keywords, about one per 2329 bytes.
    QString small = generateBook(9'000'000, 3'864, 2);
    report("find dialog, 9 MB book", small, runFindDialog(small));
    report("described method, 9 MB book", small, runDescribed(small));
    if (describedOnLarge)
        report("described method, 100 MB book", large, runDescribed(large));
    return 0;
}
