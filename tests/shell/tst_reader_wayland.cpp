#include "privatesessionbus.h"
#include "programunderx11.h"
#include "standinportal.h"
#include "westoncompositor.h"

#include <QColor>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>
#include <memory>

#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
// Qt 6 knows the type by itself.
Q_DECLARE_METATYPE(QMargins)
#endif

namespace {

constexpr QRect StoredRect(40, 30, 300, 200);
const QColor PageColour(255, 0, 0);
const QColor TextColour(255, 255, 255);

// What a colour of the given opacity looks like over the compositor's
// background.
QColor over(const QColor &colour, double opacity)
{
    const QColor below = QColor::fromRgb(WestonCompositor::Background);
    auto mix = [opacity](int top, int bottom) { return qRound(top * opacity + bottom * (1 - opacity)); };
    return QColor(mix(colour.red(), below.red()), mix(colour.green(), below.green()),
                  mix(colour.blue(), below.blue()));
}

bool near(QRgb pixel, const QColor &colour)
{
    constexpr int Tolerance = 4;
    return std::abs(qRed(pixel) - colour.red()) <= Tolerance && std::abs(qGreen(pixel) - colour.green()) <= Tolerance
           && std::abs(qBlue(pixel) - colour.blue()) <= Tolerance;
}

// The smallest rectangle holding every pixel of the colour.
QRect extentOf(const QImage &shot, const QColor &colour)
{
    QRect extent;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (near(line[x], colour))
                extent |= QRect(x, y, 1, 1);
        }
    }
    return extent;
}

int countIn(const QImage &shot, const QRect &area, const QColor &colour)
{
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            count += near(shot.pixel(x, y), colour) ? 1 : 0;
    return count;
}

} // namespace

// The whole program as a native Wayland client of a real compositor: weston
// nested in the test's own Xvfb, so that xdotool's pointer reaches the
// program through weston's seat. Everything is judged from weston's own
// screenshots: where the window is, how large, and what it shows.
class TestReaderWayland : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir books;
    QString bookPath;
    std::unique_ptr<WestonCompositor> weston;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<StandInPortal> portal;
    std::unique_ptr<ProgramUnderX11> reader;

    void startReader(int backgroundType, int translucent)
    {
        weston = std::make_unique<WestonCompositor>(WestonCompositor::NestedInX11);
        QVERIFY(weston->start());
        reader = std::make_unique<ProgramUnderX11>();
        {
            const auto ini = reader->settings();
            ini->setValue("window/rememberWin", true);
            ini->setValue("window/rect", StoredRect);
            ini->setValue("window/bgColor", PageColour);
            ini->setValue("window/bgType", backgroundType);
            ini->setValue("window/translucent", translucent);
            ini->setValue("font/color", TextColour);
            ini->setValue("window/openLastFile", true);
            ini->setValue("fileHistory", QStringList{bookPath});
        }
        // A desktop portal for the global keys, as a Wayland desktop has:
        // without one the reader says over its page that no global key works.
        bus = std::make_unique<PrivateSessionBus>();
        QVERIFY(!bus->address().isEmpty());
        portal = std::make_unique<StandInPortal>(QStringLiteral(PORTALSTANDIN), bus->address());
        QVERIFY(portal->isReady());
        QProcessEnvironment environment = weston->clientEnvironment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus->address());
        QVERIFY(reader->launch(environment));
        QTRY_COMPARE(portal->calls("BindShortcuts").size(), 1);
    }

    // Where the page shows on the output once the window has settled: the
    // same extent in two screenshots in a row; null if it never settles.
    QRect settledPage(const QColor &colour, QImage *shot = nullptr)
    {
        QRect previous;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < 15000) {
            const QImage image = weston->screenshot();
            const QRect extent = extentOf(image, colour);
            if (extent.isValid() && extent == previous) {
                if (shot)
                    *shot = image;
                return extent;
            }
            previous = extent;
            QTest::qWait(100);
        }
        return QRect();
    }

    // The page's extent once it is the expected one, or the last one seen
    // when it does not become that within a few seconds.
    QRect pageBecomes(const QRect &expected)
    {
        QRect extent;
        QElapsedTimer clock;
        clock.start();
        do {
            extent = settledPage(PageColour);
            if (extent == expected)
                break;
            QTest::qWait(200);
        } while (clock.elapsed() < 5000);
        return extent;
    }

    // Presses at a point of the output, drags by offset in steps and lets go.
    void drag(QPoint from, QPoint offset)
    {
        const QRect output = weston->outputWindow();
        QCOMPARE(output.size(), weston->outputSize());
        const QPoint start = output.topLeft() + from;
        QStringList steps{"mousemove", QString::number(start.x()), QString::number(start.y()),
                          "sleep", "0.3", "mousedown", "1", "sleep", "0.2"};
        constexpr int Steps = 5;
        for (int step = 1; step <= Steps; ++step) {
            const QPoint at = start + offset * step / Steps;
            steps << "mousemove" << QString::number(at.x()) << QString::number(at.y()) << "sleep" << "0.1";
        }
        steps << "mouseup" << "1" << "sleep" << "0.2";
        // Out of the way, so that the pointer's sprite is not in the next shot.
        const QPoint corner = output.topLeft() + QPoint(2, 2);
        steps << "mousemove" << QString::number(corner.x()) << QString::number(corner.y());
        int exitCode = -1;
        ProgramUnderX11::xdotool(steps, &exitCode);
        QCOMPARE(exitCode, 0);
    }

private slots:
    void init()
    {
        bookPath = books.filePath("novel.txt");
        QFile file(bookPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        for (int line = 0; line < 200; ++line)
            file.write(QString("　　第%1行，窗口里一页放不下这么多的文字。\n").arg(line).toUtf8());
    }

    void cleanup()
    {
        reader.reset();
        portal.reset();
        bus.reset();
        weston.reset();
    }

    void paintsFramelessTranslucentPage_data()
    {
        QTest::addColumn<int>("backgroundType");
        QTest::addColumn<int>("translucent");
        QTest::addColumn<QColor>("page");
        QTest::addColumn<QColor>("text");
        QTest::newRow("opaque") << 0 << 100 << PageColour << TextColour;
        QTest::newRow("background only") << 0 << 40 << over(PageColour, 0.4) << TextColour;
        QTest::newRow("whole window") << 1 << 40 << over(PageColour, 0.4) << over(TextColour, 0.4);
    }

    void paintsFramelessTranslucentPage()
    {
        QFETCH(int, backgroundType);
        QFETCH(int, translucent);
        QFETCH(QColor, page);
        QFETCH(QColor, text);
        startReader(backgroundType, translucent);
        QImage shot;
        QRect extent;
        // The page is laid out a moment after the window first shows.
        QElapsedTimer clock;
        clock.start();
        do {
            extent = settledPage(page, &shot);
            if (extent.isValid() && countIn(shot, extent, text) > 100)
                break;
            QTest::qWait(100);
        } while (clock.elapsed() < 10000);
        // No frame, no title bar, no shadow: the stored size is all page.
        QCOMPARE(extent.size(), StoredRect.size());
        QVERIFY2(countIn(shot, extent, text) > 100, "no text on the page");
        if (text != TextColour)
            QCOMPARE(countIn(shot, extent, TextColour), 0);
        QVERIFY(reader->running());
    }

    void dragAsksTheCompositor_data()
    {
        QTest::addColumn<QPoint>("pressAt");
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<QMargins>("change");
        // Where to press in the window, how far to drag and how the window's
        // edges follow. Resizes shrink the window, so that the pointer never
        // leaves the output wherever the shell happened to place the window.
        QTest::newRow("inside moves") << QPoint(150, 100) << QPoint(70, 50) << QMargins(-70, -50, 70, 50);
        QTest::newRow("bottom-right corner") << QPoint(296, 196) << QPoint(-60, -40) << QMargins(0, 0, -60, -40);
        QTest::newRow("left edge") << QPoint(3, 100) << QPoint(50, 20) << QMargins(-50, 0, 0, 0);
        QTest::newRow("top edge") << QPoint(150, 2) << QPoint(-30, 40) << QMargins(0, -40, 0, 0);
    }

    void dragAsksTheCompositor()
    {
        QFETCH(QPoint, pressAt);
        QFETCH(QPoint, offset);
        QFETCH(QMargins, change);
        startReader(0, 100);
        const QRect before = settledPage(PageColour);
        QCOMPARE(before.size(), StoredRect.size());
        // The shell places a new window anywhere: a move goes towards the
        // middle of the output, so that the window stays on it.
        const QRect output(QPoint(0, 0), weston->outputSize());
        const bool moves = change.left() == -change.right() && change.left() != 0;
        if (moves) {
            const int dx = before.center().x() < output.center().x() ? offset.x() : -offset.x();
            const int dy = before.center().y() < output.center().y() ? offset.y() : -offset.y();
            offset = QPoint(dx, dy);
            change = QMargins(-dx, -dy, dx, dy);
        }
        drag(before.topLeft() + pressAt, offset);
        const QRect after = before + change;
        QVERIFY(output.contains(after));
        QCOMPARE(pageBecomes(after), after);
        // A compositor never tells the window where it is: the stored place
        // stays, the stored size follows the window.
        QTRY_COMPARE(reader->settings()->value("window/rect").toRect(), QRect(StoredRect.topLeft(), after.size()));
        QVERIFY(reader->running());
    }
};

QTEST_GUILESS_MAIN(TestReaderWayland)
#include "tst_reader_wayland.moc"
