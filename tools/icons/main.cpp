#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

// Draws the program's icons: an open book on a rounded ink-blue tile for the
// launcher, and a round red "clear" mark for the key-capture dialog.
// Usage: icongen <resource directory> [<launcher icon directory>]
// The second directory gets the launcher as PNG at the sizes desktops look
// for in an icon theme.

static QImage launcher(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 256.0, size / 256.0);

    QLinearGradient tile(0, 0, 0, 256);
    tile.setColorAt(0, QColor(0x2f, 0x4f, 0x7f));
    tile.setColorAt(1, QColor(0x16, 0x25, 0x40));
    p.setPen(Qt::NoPen);
    p.setBrush(tile);
    p.drawRoundedRect(QRectF(8, 8, 240, 240), 44, 44);

    // Two pages of an open book.
    for (int side = 0; side < 2; ++side) {
        QPainterPath page;
        const qreal dir = side == 0 ? -1 : 1;
        page.moveTo(128, 78);
        page.cubicTo(128 + dir * 30, 62, 128 + dir * 70, 62, 128 + dir * 92, 70);
        page.lineTo(128 + dir * 92, 190);
        page.cubicTo(128 + dir * 70, 182, 128 + dir * 30, 182, 128, 198);
        page.closeSubpath();
        p.setBrush(QColor(0xf4, 0xf1, 0xe8));
        p.drawPath(page);
        p.setPen(QPen(QColor(0x9a, 0xa5, 0xb8), 5, Qt::SolidLine, Qt::RoundCap));
        for (int line = 0; line < 4; ++line) {
            const qreal y = 98 + line * 22;
            p.drawLine(QPointF(128 + dir * 18, y), QPointF(128 + dir * 74, y - 4));
        }
        p.setPen(Qt::NoPen);
    }
    p.setPen(QPen(QColor(0x16, 0x25, 0x40), 4));
    p.drawLine(QPointF(128, 80), QPointF(128, 196));
    return image;
}

static QImage deleteMark(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(size / 32.0, size / 32.0);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xd9, 0x3b, 0x3b));
    p.drawEllipse(QRectF(2, 2, 28, 28));
    p.setPen(QPen(Qt::white, 3.5, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(11, 11), QPointF(21, 21));
    p.drawLine(QPointF(21, 11), QPointF(11, 21));
    return image;
}

int main(int argc, char *argv[])
{
    QGuiApplication app(argc, argv);
    const QString dir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    bool ok = launcher(256).save(dir + "/launcher.ico", "ICO");
    ok = launcher(48).save(dir + "/launcher_48.ico", "ICO") && ok;
    ok = launcher(256).save(dir + "/launcher.icns", "ICNS") && ok;
    ok = deleteMark(32).save(dir + "/delete.png", "PNG") && ok;
    if (argc > 2) {
        const QString themeDir = QString::fromLocal8Bit(argv[2]);
        for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
            ok = launcher(size).save(themeDir + QStringLiteral("/launcher-%1.png").arg(size), "PNG") && ok;
    }
    return ok ? 0 : 1;
}
