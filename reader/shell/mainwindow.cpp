#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "config/readerconfig.h"

#include <QCursor>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWheelEvent>

namespace {

constexpr int RelayoutDelayMs = 100;
constexpr int CursorMonitorMs = 250;

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , relayoutDelay(RelayoutDelayMs)
    , cursorMonitor(new QTimer(this))
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    config = std::make_unique<ReaderConfig>();

    connect(&relayoutDelay, &QThread::finished, this, &MainWindow::refreshAndPaint);
    connect(config.get(), &ReaderConfig::fontChanged, this, &MainWindow::refreshAndPaint);
    connect(config.get(), &ReaderConfig::topOnWindow, this, &MainWindow::onTopWindow);
    connect(config.get(), &ReaderConfig::backgroundChanged, this, &MainWindow::onBackgroundChanged);

    move(config->windowRect.topLeft());
    resize(config->windowRect.size());
    applyWindowFlags();
    setAttribute(Qt::WA_TranslucentBackground);
    onBackgroundChanged();

    connect(cursorMonitor, &QTimer::timeout, this, &MainWindow::monitorCursor);
    cursorMonitor->start(CursorMonitorMs);
}

MainWindow::~MainWindow() = default;

void MainWindow::applyWindowFlags()
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowFlag(Qt::NoDropShadowWindowHint);
    if (config->topWindow)
        setWindowFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::openBook(QString path)
{
    if (path.isEmpty())
        return;
    config->setLastFile(path);
}

void MainWindow::refreshAndPaint()
{
    update();
}

void MainWindow::onTopWindow(bool top)
{
    setWindowFlag(Qt::WindowStaysOnTopHint, top);
    if (isHidden())
        show();
    if (top)
        raise();
}

void MainWindow::onBackgroundChanged()
{
    if (config->backgroundType == WholeWindow)
        setWindowOpacity(config->translucent / 100.0);
    else
        setWindowOpacity(1.0);
    update();
}

void MainWindow::monitorCursor()
{
    if (config->translucent > HoverBoostThreshold)
        return;
    if (frameGeometry().contains(QCursor::pos())) {
        if (hoverBoost == 0) {
            hoverBoost = HoverBoost;
            update();
        }
    } else if (hoverBoost > 0) {
        hoverBoost = 0;
        update();
    }
}

QColor MainWindow::paintedBackground() const
{
    QColor color = config->backgroundColor;
    if (config->backgroundType == BackgroundOnly)
        color.setAlpha(qMin(255, (hoverBoost + config->translucent) * 255 / 100));
    return color;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);

    QRect page(ui->label->pos(), ui->label->size());
    if (!config->setPageRect(page))
        relayoutDelay.trigger();

    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height()), paintedBackground());
}

MainWindow::Region MainWindow::regionAt(int x, int y, int frameWidth, int frameHeight)
{
    const int near = EdgeWidth - 1;
    const int right = frameWidth - x;
    const int bottom = frameHeight - y;
    if (x <= near && y <= near)
        return TopLeft;
    if (x <= near && bottom <= near)
        return BottomLeft;
    if (x <= near)
        return Left;
    if (right <= near && y <= near)
        return TopRight;
    if (right <= near && bottom <= near)
        return BottomRight;
    if (right <= near)
        return Right;
    const bool clearOfSides = x > EdgeWidth && right > EdgeWidth;
    if (clearOfSides && y <= near)
        return Top;
    if (clearOfSides && bottom <= near)
        return Bottom;
    return Interior;
}

Qt::CursorShape MainWindow::cursorFor(Region region)
{
    static constexpr Qt::CursorShape shapes[] = {
        Qt::ArrowCursor,     // Interior
        Qt::SizeHorCursor,   // Left
        Qt::SizeVerCursor,   // Top
        Qt::SizeHorCursor,   // Right
        Qt::SizeVerCursor,   // Bottom
        Qt::SizeFDiagCursor, // TopLeft
        Qt::SizeBDiagCursor, // BottomLeft
        Qt::SizeBDiagCursor, // TopRight
        Qt::SizeFDiagCursor, // BottomRight
    };
    return shapes[region];
}

bool MainWindow::resizedFrame(QRect &frame, Region region, QPoint cursor)
{
    QRect next = frame;
    if (region == Left || region == TopLeft || region == BottomLeft)
        next.setLeft(cursor.x());
    if (region == Right || region == TopRight || region == BottomRight)
        next.setRight(cursor.x());
    if (region == Top || region == TopLeft || region == TopRight)
        next.setTop(cursor.y());
    if (region == Bottom || region == BottomLeft || region == BottomRight)
        next.setBottom(cursor.y());
    if (next.width() <= MinResizeExtent && next.height() <= MinResizeExtent)
        return false;
    frame = next;
    return true;
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove && !moved)
        hoverEvent(static_cast<QHoverEvent *>(event)->posF().toPoint());
    return QMainWindow::event(event);
}

void MainWindow::hoverEvent(QPoint position)
{
    const QRect frame = frameGeometry();
    region = regionAt(position.x(), position.y(), frame.width(), frame.height());
    setCursor(cursorFor(region));
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        pressPosition = event->globalPos();
        windowPositionAtPress = frameGeometry().topLeft();
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = mapToGlobal(event->localPos().toPoint());
    if (!pressed)
        return;
    moved = true;
    if (region == Interior) {
        move(windowPositionAtPress + global - pressPosition);
        return;
    }
    QRect frame = frameGeometry();
    if (resizedFrame(frame, region, global))
        setGeometry(frame);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    pressed = false;
    moved = false;
    update();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!config->doubleClickHide)
        return;
    hide();
    event->accept();
}

void MainWindow::wheelEvent(QWheelEvent *event)
{
    if (!config->wheelTurnPage)
        return;
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    config->setWindowRect(frameGeometry());
}
