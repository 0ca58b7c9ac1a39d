#include <QApplication>
#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <QScreen>
#include <QWidget>

// The yardstick for the reader's start-up: the least a Qt widgets program
// does to show the same kind of window, frameless, translucent and above
// the others, a third of the screen each way, with its background painted.
int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#ifdef MINIMAL_RASTER
    // The stricter yardstick: widgets kept off OpenGL, as the reader keeps
    // its own.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);
#endif
    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("minimal"));
    window.setWindowFlags(Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint | Qt::WindowStaysOnTopHint);
    window.setAttribute(Qt::WA_TranslucentBackground);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, QColor(255, 255, 255, 200));
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const int w = available.width();
    const int h = available.height();
    window.setGeometry(w / 3, h / 3, w / 3, h / 3);
    window.show();
    return app.exec();
}
