/*
 * Paints a Reader onto an in-memory image and checks the result pixel by pixel. Before each test,
 * init builds a fresh ReaderConfig with the test font, a blue text colour, a 2-pixel line space
 * and a fixed page rectangle, then hands that config to a new Reader. A test opens a book written
 * to a temporary UTF-8 file, calls painted(), and scans the returned image. The Reader's line
 * lengths let a test map each horizontal band of ink back to the characters of that line, and
 * cleanup tears everything down so no state reaches the next test.
 */
#include "config/readerconfig.h"
#include "engine/progressline.h"
#include "engine/reader.h"
#include "bookfiles.h"
#include "freshconfig.h"
#include "testfont.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The fill colour before painting; every other pixel is counted as ink.
const QColor Paper(Qt::white);
// Pure blue, so a blend with white paper keeps blue at 255 and red equal to green, which the scans
// rely on to accept anti-aliased edges.
const QColor Ink(0, 0, 255);
// The exact colour expected for the welcome screen's page outline and hint text.
const QColor Grey(0x80, 0x80, 0x80);
// Set well inside the 400x300 image so any ink outside it shows up in the margins; band arithmetic
// subtracts its top of 30.
const QRect Page(20, 30, 300, 200);

// The horizontal extent of the ink found in one line's band.
struct InkSpan
{
    // The sentinels survive only when no pixel fell into the band, and lastX staying -1 is how a
    // blank line is detected.
    int firstX = INT_MAX;
    int lastX = -1;
};

} // namespace

class ReaderPaintTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageTextLiesInItsLinesInTheTextColour();
    void welcomeScreenWithoutABook();
    void pageLowerThanALineShowsItClipped();
    void progressLineLiesUnderTheTextAtTheRight();
    void progressLineOffPaintsThePageAsBefore();

private:
    // Returns a fresh 400x300 image filled with Paper and painted by the current reader.
    QImage painted();
    // Writes the text as book.txt in the temporary folder and opens it, failing the test if no
    // book results.
    void openBook(const QString &text);

    // Declared in this order and reset in reverse by cleanup, because the Reader holds a raw
    // pointer to the config.
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<ReaderConfig> config;
    std::unique_ptr<Reader> reader;
};

void ReaderPaintTest::init()
{
    removeConfigIni();
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
    config = std::make_unique<ReaderConfig>();
    config->font = testFont();
    config->textColor = Ink;
    config->lineSpace = 2;
    config->pageRect = Page;
    // The Reader gets config.get() without ownership, so config must outlive it.
    reader = std::make_unique<Reader>(config.get());
}

void ReaderPaintTest::cleanup()
{
    // The reader goes first, while the config it points at still exists.
    reader.reset();
    config.reset();
    dir.reset();
}

QImage ReaderPaintTest::painted()
{
    QImage image(400, 300, QImage::Format_ARGB32);
    image.fill(Paper);
    QPainter painter(&image);
    reader->paint(&painter);
    return image;
}

void ReaderPaintTest::openBook(const QString &text)
{
    const QString path = dir->filePath("book.txt");
    QVERIFY(writeUtf8(path, text));
    reader->openBook(path);
    QVERIFY(reader->getBook()->hasBook());
}

void ReaderPaintTest::pageTextLiesInItsLinesInTheTextColour()
{
    const QStringList lines = {
        QStringLiteral("天地玄黄，宇宙洪荒。"), QString(), QStringLiteral("日月盈昃 Qt"),
        QStringLiteral("一"), QString(), QString(), QStringLiteral("辰宿列张寒来暑往"),
    };
    // The 300 trailing characters make the text run past the seven listed lines, so the page is
    // filled; the next check confirms more lines were laid out.
    openBook(lines.join('\n') + "\n" + QString(300, QChar(0x4E00)));
    const QList<int> lengths = reader->getLineLengths();
    QVERIFY(lengths.size() > lines.size());

    const QImage image = painted();
    const QFontMetrics metrics(testFont());
    // One line takes the font height plus the lineSpace of 2. With a height of 17 the pitch is 19,
    // so a pixel at y = 70 lies 40 below the top, in band 2, row 2 of that band.
    const int pitch = metrics.height() + 2;

    // Set once any pixel is exactly Ink, so the text is not made of blended edges alone.
    bool solid = false;
    QVector<InkSpan> bands(lengths.size());
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == Paper)
                continue;
            QVERIFY2(Page.contains(x, y), qPrintable(QString("ink at %1,%2").arg(x).arg(y)));
            // Anti-aliased edges blend the text colour with the paper.
            QVERIFY(qAbs(pixel.red() - pixel.green()) <= 1);
            QCOMPARE(pixel.blue(), 255);
            solid = solid || pixel == Ink;
            // The band is the index of the line whose slot the pixel falls in, counted from the
            // page top.
            const int band = (y - Page.top()) / pitch;
            QVERIFY(band < lengths.size());
            // The last two rows of each band are the line space and must stay empty.
            QVERIFY2((y - Page.top()) % pitch < metrics.height(),
                     qPrintable(QString("ink between lines at y %1").arg(y)));
            bands[band].firstX = std::min(bands[band].firstX, x);
            bands[band].lastX = std::max(bands[band].lastX, x);
        }
    }
    QVERIFY(solid);

    // Each line shows its own characters, the line feed adding nothing.
    const QString text = *reader->getBook()->getText();
    // Lines are counted from the page's first character; each length includes its line feed.
    int offset = reader->getCurrentOffset();
    for (int i = 0; i < lengths.size(); ++i) {
        // An empty result is a blank line, whose band must have no ink.
        const QString visible = text.mid(offset, lengths.at(i)).remove('\n');
        offset += lengths.at(i);
        if (visible.isEmpty()) {
            QCOMPARE(bands.at(i).lastX, -1);
            continue;
        }
        QVERIFY(bands.at(i).lastX >= 0);
        QVERIFY(bands.at(i).firstX >= Page.left());
        // Ink stays within the width of the whole line, and reaches past the width of all but its
        // last character, less 2 pixels of slack, so that last character was drawn.
        QVERIFY(bands.at(i).lastX <= Page.left() + metrics.horizontalAdvance(visible));
        QVERIFY(bands.at(i).lastX > Page.left() + metrics.horizontalAdvance(visible.chopped(1)) - 2);
    }
}

void ReaderPaintTest::welcomeScreenWithoutABook()
{
    // The welcome screen places its lower texts from the window's top, as
    // the label holding the page sits close to it.
    const QRect Page(10, 8, 380, 280);
    config->pageRect = Page;
    const QImage image = painted();

    // The grey outline of the page.
    QCOMPARE(image.pixelColor(Page.left(), Page.center().y()), Grey);
    QCOMPARE(image.pixelColor(Page.center().x(), Page.top()), Grey);
    QCOMPARE(image.pixelColor(Page.left() + 1, Page.center().y()), Paper);

    // Two black rules three pixels apart across the middle.
    const int middle = (Page.top() + Page.bottom()) / 2;
    // With Page(10, 8, 380, 280), left plus right is 399, halved to 199, and 199 / 1.7 gives from
    // = 117; to = int(380 - 117.06) = 262, and middle = (8 + 287) / 2 = 147.
    const int from = int(((Page.left() + Page.right()) / 2) / 1.7);
    const int to = int(Page.width() - ((Page.left() + Page.right()) / 2) / 1.7);
    // Both ends and the midpoint of each rule are checked, on rows middle and middle + 3, with
    // Paper between them.
    for (const int x : {from, (from + to) / 2, to}) {
        QCOMPARE(image.pixelColor(x, middle), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, middle + 3), QColor(Qt::black));
        QCOMPARE(image.pixelColor(x, middle + 1), Paper);
    }
    // The rules end at to; the next pixel is Paper.
    QCOMPARE(image.pixelColor(to + 1, middle), Paper);

    // Black title above the rules, black tagline and grey hint below them,
    // and nothing in the text colour.
    bool titleInk = false;
    bool taglineInk = false;
    bool hintInk = false;
    // The interior only, so the outline's grey does not count as hint text.
    for (int y = Page.top() + 1; y < Page.bottom(); ++y) {
        for (int x = Page.left() + 1; x < Page.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == Paper || y == middle || y == middle + 3)
                continue;
            // Red equal to blue rules out the blue text colour, leaving only black or grey.
            QVERIFY(pixel.blue() == pixel.red());
            if (y < middle)
                titleInk = titleInk || pixel == QColor(Qt::black);
            else if (pixel == QColor(Qt::black))
                taglineInk = true;
            else if (pixel == Grey)
                hintInk = true;
        }
    }
    QVERIFY(titleInk);
    QVERIFY(taglineInk);
    QVERIFY(hintInk);
}

void ReaderPaintTest::pageLowerThanALineShowsItClipped()
{
    // Captured before any book is open, for comparison once the book is closed.
    const QImage welcome = painted();

    openBook(QString(500, QChar(0x4E00)));
    const QImage page = painted();
    QVERIFY(page != welcome);

    // Lower than one line: the line shows as far as the page reaches.
    const QRect low(Page.topLeft(), QSize(Page.width(), 12));
    config->pageRect = low;
    reader->refresh();
    // One line is still laid out even though it does not fit.
    QCOMPARE(reader->getLineLengths().size(), 1);
    const QImage tooLow = painted();
    bool ink = false;
    for (int y = 0; y < tooLow.height(); ++y) {
        for (int x = 0; x < tooLow.width(); ++x) {
            if (tooLow.pixelColor(x, y) == Paper)
                continue;
            // Ink outside the low rectangle would mean the line was not clipped to it.
            QVERIFY2(low.contains(x, y), qPrintable(QString("ink at %1,%2").arg(x).arg(y)));
            ink = true;
        }
    }
    QVERIFY(ink);

    // Closing returns to the welcome screen, which was painted with the full Page, so that
    // rectangle is restored before comparing.
    reader->close();
    config->pageRect = Page;
    QCOMPARE(painted(), welcome);
}

void ReaderPaintTest::progressLineLiesUnderTheTextAtTheRight()
{
    // Set before the book opens, so the first layout already leaves room for the progress line.
    config->showProgress = true;
    openBook(QStringLiteral("第一章 开端\n") + QString(800, QChar(0x4E00)));
    // QTRY_COMPARE polls until the comparison holds, as the contents may fill in after openBook
    // returns.
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 1);
    // The chapter title and its line feed take offsets 0 to 6, so 7 is the first character of the
    // body.
    reader->jumpToPosition(7);
    const QString line = reader->progressText();
    QCOMPARE(line, QStringLiteral("第一章 开端 · 0.8%"));

    const QImage image = painted();
    const QRect text = reader->textRect();
    // The text area ends above the page bottom, leaving room for the progress line.
    QVERIFY(text.bottom() < Page.bottom());
    const ProgressLine progress(testFont(), 2);
    const int lineWidth = QFontMetrics(progress.font()).horizontalAdvance(line);
    // The text colour with reduced alpha, as the progress line paints it.
    const QColor faded = ProgressLine::colourFor(Ink);
    // The faded ink painted over the paper.
    const int fadedRed = qRound(255 * (1 - faded.alphaF()));

    bool textInk = false;
    int footInk = 0;
    int palest = 255;
    int leftmost = INT_MAX;
    int rightmost = -1;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == Paper)
                continue;
            const QByteArray where = QString("ink at %1,%2").arg(x).arg(y).toLatin1();
            QVERIFY2(Page.contains(x, y), where);
            QCOMPARE(pixel.blue(), 255);
            // Pixels inside the text rectangle belong to the text and need only be blue.
            if (y <= text.bottom()) {
                textInk = textInk || pixel == Ink;
                continue;
            }
            // Under the text: the line alone, faded, at the right end.
            ++footInk;
            // No foot pixel is darker than the fully faded colour, allowing 2 of slack; the palest
            // check below confirms the faded colour is reached.
            QVERIFY2(pixel.red() >= fadedRed - 2, where);
            palest = std::min(palest, pixel.red());
            leftmost = std::min(leftmost, x);
            rightmost = std::max(rightmost, x);
        }
    }
    QVERIFY(textInk);
    QVERIFY(footInk > 50);
    QVERIFY2(palest <= fadedRed + 2, qPrintable(QString::number(palest)));
    // The line is right-aligned: its ink ends within 3 pixels of the page's right edge, starts no
    // earlier than one line width before it, and covers more than half that width.
    QVERIFY2(rightmost >= Page.right() - 3, qPrintable(QString::number(rightmost)));
    QVERIFY2(leftmost >= Page.right() + 1 - lineWidth, qPrintable(QString::number(leftmost)));
    QVERIFY(leftmost < Page.right() - lineWidth / 2);

    // The lines of text all lie within the smaller rectangle.
    const int pitch = QFontMetrics(testFont()).height() + 2;
    // The last line's ink ends at top + n * pitch - 2, excluding the trailing line space, and must
    // fit within the text rectangle.
    QVERIFY(Page.top() + reader->getLineLengths().size() * pitch - 2 <= text.bottom() + 1);
}

void ReaderPaintTest::progressLineOffPaintsThePageAsBefore()
{
    openBook(QStringLiteral("第一章 开端\n") + QString(800, QChar(0x4E00)));
    QTRY_COMPARE(reader->getBook()->getContents()->size(), 1);
    const QImage before = painted();
    config->showProgress = true;
    reader->refresh();
    // The progress line changes the picture, and turning it off again must restore the first
    // picture exactly.
    QVERIFY(painted() != before);
    config->showProgress = false;
    reader->refresh();
    QCOMPARE(painted(), before);
}

QTEST_MAIN(ReaderPaintTest)
#include "tst_readerpaint.moc"
