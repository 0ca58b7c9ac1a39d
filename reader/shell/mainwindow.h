#ifndef MAINWINDOW_H
#define MAINWINDOW_H

#include "delayrun.h"
#include "windowedges.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>
#include <QPointer>
#include <memory>

class AutoTurn;
class HotKeyManager;
class QLabel;
class PopupMenu;
class PreferenceDialog;
class QMessageBox;
class QTimer;
class Reader;
class ReaderConfig;
class WhatsNewDlg;

namespace Ui {
class MainWindow;
}

// The reader's only permanent window: a borderless, optionally translucent
// panel that shows one page. It is moved by dragging anywhere inside and
// resized from within ten pixels of an edge or corner; every command, from
// a key, a global key or the popup menu, ends in onHotkeyPressed().
// Where the window system offers to do a drag itself (a Wayland compositor
// always, an X11 window manager that speaks _NET_WM_MOVERESIZE), the drag is
// handed to it; otherwise the window follows the pointer on its own.
class MainWindow : public QMainWindow
{
    Q_OBJECT

public:
    static constexpr int HoverBoost = 6;
    static constexpr int HoverBoostThreshold = 5;

    // Opens book, when one is named, in place of the last book read.
    explicit MainWindow(QWidget *parent = nullptr, const QString &book = QString());
    ~MainWindow() override;

    void openBook(QString path);
    void popupMenu();

    static QPoint centredTopLeft(const QRect &available, const QSize &window);

    QColor paintedBackground() const;
    WindowEdges::Region currentRegion() const { return m_region; }
    Reader *reader() const { return m_bookReader.get(); }
    HotKeyManager *hotKeyManager() const { return m_hotKeys.get(); }
    AutoTurn *autoTurn() const { return m_autoTurn; }
    PreferenceDialog *preferenceDialog() const { return m_preferences; }
    // Made, and its check begun, once the window has first painted (or has
    // been shown for a while without a paint).
    WhatsNewDlg *updateDialog() const { return m_updateDlg; }
    // The passing note shown over the page, for problems that must not stop
    // the reading with a box to close.
    QLabel *noticeLabel() const;
    // The open notice about global keys the desktop refused, if any.
    QMessageBox *refusedKeysNotice() const;

public slots:
    void refreshAndPaint();
    void onHotkeyPressed(int keyCode);
    void onTopWindow(bool top);
    void onBackgroundChanged();
    void monitorCursor();
    void onUpdateDlgClosed(int result);
    void showNotice(const QString &text);
    void onGlobalKeysRefused(const QList<int> &codes);
    // Another start of the program asked for the window, naming a book or none.
    void openHandedOverBook(const QString &path);
    // Brings the window back within reach after the screens changed.
    void keepOnScreens();

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void hoverEvent(QPoint position);
    bool handDragToWindowSystem();
    void applyWindowFlags();
    void startBehindFirstPaint();
    void startUpdateCheck();
    void inform(const QString &text);

    void chooseAndOpenBook();
    void openBookUnlessBusy(const QString &path);
    void readBookInEncoding(const QByteArray &encoding);
    void closeBook();
    void showContents();
    void showBookmarks();
    void addBookmark();
    void onBookmarkAdded(bool added, const QString &problem);
    void placeNotice();
    void find();
    void centreWindow();
    QRect placeOnScreens(const QRect &frame);
    void showPreferences();
    void showAndRaise();
    void hideWithCompanions();
    // Moves or resizes the window as the drag from the press to global asks.
    void followPointer(const QPoint &global);
    void switchAutoTurn();
    void turnPageByItself();
    // A page turned by the reader's hand, if it turned: the pages that turn
    // by themselves give it a whole interval from now.
    void turnedByHand(bool turned);

    // Where the left button's drag stands. A drag handed to the window
    // system may end without a release ever reaching the window.
    enum class Drag { None, Pressed, ByWindow, BySystem };

    const bool m_onWayland;
    // What waited for the first paint has begun.
    bool m_started = false;
    // A move before that, not yet in the settings file.
    bool m_placeUnstored = false;
    Drag m_drag = Drag::None;
    int m_hoverBoost = 0;
    QPoint m_pressPosition;
    QPoint m_windowPositionAtPress;
    std::unique_ptr<ReaderConfig> m_config;
    std::unique_ptr<Reader> m_bookReader;
    DelayRun m_relayoutDelay;
    std::unique_ptr<HotKeyManager> m_hotKeys;
    WindowEdges::Region m_region = WindowEdges::Interior;
    QTimer *m_cursorMonitor = nullptr;
    QTimer *m_noticeTimer = nullptr;
    AutoTurn *m_autoTurn = nullptr;
    std::unique_ptr<Ui::MainWindow> m_ui;
    PreferenceDialog *m_preferences = nullptr;
    PopupMenu *m_menu = nullptr;
    WhatsNewDlg *m_updateDlg = nullptr;
    // One notice at a time, non-modal; a later refusal updates it.
    QPointer<QMessageBox> m_refusedNotice;
    // What the notice last said about the session's global keys as a whole:
    // said once, not again at every change.
    QString m_toldLimitation;
    // The reader's own windows that the hide key hid; they come back with it.
    QList<QPointer<QWidget>> m_hiddenWithWindow;
    // Dialogs that hold the book's live text and lists are open: commands
    // that would replace or empty the book are ignored meanwhile.
    int m_bookDialogsOpen = 0;
};

#endif
