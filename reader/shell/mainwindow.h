#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "delayrun.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <memory>

class QAction;
class QMenu;
class QTimer;
class ReaderConfig;

namespace Ui {
class MainWindow;
}

// The reader's only permanent window: a borderless, optionally translucent
// panel that shows one page. It is moved by dragging anywhere inside and
// resized from within ten pixels of an edge or corner.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    // Which edge or corner the cursor is over; Interior moves the window.
    enum Region {
        Interior = 0,
        Left = 1,
        Top = 2,
        Right = 3,
        Bottom = 4,
        TopLeft = 5,
        BottomLeft = 6,
        TopRight = 7,
        BottomRight = 8
    };

    static constexpr int EdgeWidth = 10;
    static constexpr int MinResizeExtent = 30;
    static constexpr int HoverBoost = 6;
    static constexpr int HoverBoostThreshold = 5;

    explicit MainWindow(QWidget *parent = nullptr);
    ~MainWindow() override;

    void openBook(QString path);

    static Region regionAt(int x, int y, int frameWidth, int frameHeight);
    static Qt::CursorShape cursorFor(Region region);
    static bool resizedFrame(QRect &frame, Region region, QPoint cursor);

    QColor paintedBackground() const;
    Region currentRegion() const { return region; }

public slots:
    void refreshAndPaint();
    void onTopWindow(bool top);
    void onBackgroundChanged();
    void monitorCursor();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void hoverEvent(QPoint position);
    void applyWindowFlags();

    bool pressed = false;
    bool moved = false;
    int hoverBoost = 0;
    QPoint pressPosition;
    QPoint windowPositionAtPress;
    std::unique_ptr<ReaderConfig> config;
    DelayRun relayoutDelay;
    Region region = Interior;
    QTimer *cursorMonitor = nullptr;
    std::unique_ptr<Ui::MainWindow> ui;
};

#endif
