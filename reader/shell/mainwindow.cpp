#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "buildsettings.h"
#include "deviceid.h"
#include "popupmenu.h"

#include "config/readerconfig.h"
#include "dialogs/bookmarkdialog.h"
#include "dialogs/contentsdialog.h"
#include "dialogs/finddialog.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "whatsnewdlg.h"

#include <QCursor>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>

namespace {

constexpr int RelayoutDelayMs = 100;
constexpr int CursorMonitorMs = 250;
constexpr int NoticeMs = 8000;

// Global codes act like their in-window code; 115 has no action.
int actionOf(int keyCode)
{
    if (keyCode > HotKey::GLOBAL_OFFSET && keyCode != HotKey::GLOBAL_OFFSET + HotKey::EXIT)
        return keyCode - HotKey::GLOBAL_OFFSET;
    return keyCode;
}

// Marks a dialog that holds the book's live text or lists for its lifetime.
class BookDialogScope
{
public:
    explicit BookDialogScope(int &open) : counter(open) { ++counter; }
    ~BookDialogScope() { --counter; }
    BookDialogScope(const BookDialogScope &) = delete;
    BookDialogScope &operator=(const BookDialogScope &) = delete;

private:
    int &counter;
};

} // namespace

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
    , relayoutDelay(RelayoutDelayMs)
    , hotKeys(std::make_unique<HotKeyManager>())
    , cursorMonitor(new QTimer(this))
    , noticeTimer(new QTimer(this))
    , ui(std::make_unique<Ui::MainWindow>())
{
    ui->setupUi(this);
    ui->notice->hide();
    noticeTimer->setSingleShot(true);
    connect(noticeTimer, &QTimer::timeout, ui->notice, &QWidget::hide);
    config = std::make_unique<ReaderConfig>();
    bookReader = std::make_unique<Reader>(config.get());

    startUpdateCheck();

    connect(updateDlg, &QDialog::finished, this, &MainWindow::onUpdateDlgClosed);
    connect(&relayoutDelay, &QThread::finished, this, &MainWindow::refreshAndPaint);
    connect(bookReader.get(), &Reader::changed, this, QOverload<>::of(&QWidget::update));
    connect(bookReader->getBook(), &Book::bookmarkProblem, this, &MainWindow::showNotice);
    connect(config.get(), &ReaderConfig::fontChanged, this, &MainWindow::refreshAndPaint);
    connect(config.get(), &ReaderConfig::topOnWindow, this, &MainWindow::onTopWindow);
    connect(config.get(), &ReaderConfig::backgroundChanged, this, &MainWindow::onBackgroundChanged);
    connect(hotKeys.get(), &HotKeyManager::hotKeyPressed, this, &MainWindow::onHotkeyPressed);
    connect(hotKeys.get(), &HotKeyManager::globalKeysRefused, this, &MainWindow::onGlobalKeysRefused);
    // The keys were bound before anyone listened; their notice comes once
    // the window is up.
    QTimer::singleShot(0, this, [this] { onGlobalKeysRefused(hotKeys->refusedGlobalKeys()); });

    move(config->windowRect.topLeft());
    resize(config->windowRect.size());
    applyWindowFlags();
    setAttribute(Qt::WA_TranslucentBackground);
    onBackgroundChanged();

    connect(cursorMonitor, &QTimer::timeout, this, &MainWindow::monitorCursor);
    cursorMonitor->start(CursorMonitorMs);

    if (config->openLastFile)
        openBook(config->getLastFilePath());
}

MainWindow::~MainWindow()
{
    // Global keys go first, so that no command arrives while the rest is torn down.
    hotKeys.reset();
    bookReader.reset();
    config.reset();
}

void MainWindow::startUpdateCheck()
{
    updateDlg = new WhatsNewDlg(QStringLiteral(READER_APP_ID), READER_VERSION_CODE,
                                DeviceId::forApplication(QStringLiteral(READER_APP_ID)), this);
    updateDlg->checkUpdate(QStringLiteral(READER_UPDATE_URL), false);
}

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
    // A file that cannot be read as a book stays out of the history.
    if (!bookReader->openBook(path)) {
        showNotice(tr("无法打开 %1：%2").arg(QFileInfo(path).fileName(), bookReader->getBook()->openError()));
        return;
    }
    bookReader->refresh();
    config->setLastFile(path);
}

QLabel *MainWindow::noticeLabel() const
{
    return ui->notice;
}

// Over the foot of the page rather than in the layout: the page keeps its
// size, so its text does not flow anew while the note comes and goes.
void MainWindow::showNotice(const QString &text)
{
    QLabel *note = ui->notice;
    note->setText(text);
    const QRect area = ui->centralwidget->rect().adjusted(2, 2, -2, -2);
    const int height = qMin(area.height(), note->heightForWidth(area.width()));
    note->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
    note->raise();
    note->show();
    noticeTimer->start(NoticeMs);
}

void MainWindow::refreshAndPaint()
{
    bookReader->refresh();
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

void MainWindow::onUpdateDlgClosed(int)
{
    if (updateDlg && updateDlg->isForceUpdate())
        close();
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

    // Only note the change here: the page is laid out again once resizing
    // has paused, never on every paint of a drag.
    QRect page(ui->label->pos(), ui->label->size());
    if (!config->setPageRect(page))
        relayoutDelay.trigger();

    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height()), paintedBackground());
    bookReader->paint(&painter);
}

void MainWindow::onHotkeyPressed(int keyCode)
{
    switch (actionOf(keyCode)) {
    case HotKey::OPEN:
        chooseAndOpenBook();
        break;
    case HotKey::CLOSE:
        closeBook();
        break;
    case HotKey::CONTENT:
        showContents();
        break;
    case HotKey::BOOKMARK_LIST:
        showBookmarks();
        break;
    case HotKey::ADD_BOOKMARK:
        addBookmark();
        break;
    case HotKey::FIND:
        find();
        break;
    case HotKey::BACK:
        if (!bookReader->backPage())
            inform(tr("已是首页"));
        break;
    case HotKey::NEXT:
        if (!bookReader->nextPage())
            inform(tr("已是末页"));
        break;
    case HotKey::BACK_CHAPTER:
        if (!bookReader->backChapter())
            inform(tr("已是第一章"));
        break;
    case HotKey::NEXT_CHAPTER:
        if (!bookReader->nextChapter())
            inform(tr("已是最后一章"));
        break;
    case HotKey::HIDE:
        hide();
        break;
    case HotKey::SHOW:
        showAndRaise();
        break;
    case HotKey::CENTER_WIN:
        centreWindow();
        break;
    case HotKey::MENU:
        popupMenu();
        break;
    case HotKey::PREFERENCE:
        showPreferences();
        break;
    case HotKey::HELP:
        QDesktopServices::openUrl(QUrl(QStringLiteral(READER_HELP_URL)));
        break;
    case HotKey::EXIT:
        close();
        break;
    default:
        break;
    }
}

QMessageBox *MainWindow::refusedKeysNotice() const
{
    return refusedNotice;
}

void MainWindow::onGlobalKeysRefused(const QList<int> &codes)
{
    // Where the session has no global keys at all, every start would bring
    // the same notice; the key fields in the preferences say it instead.
    const auto worthNotice = [this](int code) {
        const auto why = hotKeys->refusal(HotKey::KeyCode(code));
        return why == QxtGlobalShortcut::HeldElsewhere || why == QxtGlobalShortcut::NoSuchKey;
    };
    if (std::none_of(codes.cbegin(), codes.cend(), worthNotice))
        return;

    QStringList lines;
    for (const int code : hotKeys->refusedGlobalKeys()) {
        if (!worthNotice(code))
            continue;
        const auto keyCode = HotKey::KeyCode(code);
        lines << tr("%1（%2）：%3")
                     .arg(hotKeys->getHotKey(keyCode), HotKey::actionName(code),
                          hotKeys->refusalReason(keyCode));
    }
    const QString text = tr("下列全局快捷键没有生效：\n%1\n\n可在“设置 → 快捷键”中换一个组合。")
                             .arg(lines.join(QLatin1Char('\n')));
    if (!refusedNotice) {
        refusedNotice = new QMessageBox(QMessageBox::Information, tr("提示"), text, QMessageBox::Ok, this);
        refusedNotice->setObjectName(QStringLiteral("refusedKeysNotice"));
        refusedNotice->setAttribute(Qt::WA_DeleteOnClose);
        // It reports, it asks nothing: reading and the other windows go on.
        refusedNotice->setModal(false);
        refusedNotice->setWindowModality(Qt::NonModal);
    } else {
        refusedNotice->setText(text);
    }
    refusedNotice->show();
    refusedNotice->raise();
}

void MainWindow::inform(const QString &text)
{
    QMessageBox::information(this, tr("提示"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::chooseAndOpenBook()
{
    if (bookDialogsOpen > 0)
        return;
    BookDialogScope scope(bookDialogsOpen);
    const QString path = QFileDialog::getOpenFileName(this, tr("选择文件"), config->getLastFilePath(),
                                                      tr("文本文件 (*.txt);;所有文件 (*)"));
    openBook(path);
}

void MainWindow::closeBook()
{
    if (bookDialogsOpen > 0)
        return;
    bookReader->close();
}

void MainWindow::showContents()
{
    BookDialogScope scope(bookDialogsOpen);
    Book *book = bookReader->getBook();
    const Content current = book->getContentByPosition(bookReader->getCurrentOffset());
    ContentsDialog dialog(book->getBookName(true), book->getContents(), current.valid ? current.offset : -1,
                          nullptr);
    if (dialog.exec() == QDialog::Accepted && dialog.getSelectOffset() != -1)
        bookReader->jumpToPosition(dialog.getSelectOffset());
}

void MainWindow::showBookmarks()
{
    BookDialogScope scope(bookDialogsOpen);
    // Another reader of the same book may have added or deleted bookmarks.
    bookReader->getBook()->reloadBookmarks();
    BookmarkDialog dialog(bookReader->getBook(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.getSelectOffset() != -1)
        bookReader->jumpToPosition(dialog.getSelectOffset());
}

void MainWindow::addBookmark()
{
    // The title of this message is deliberately left untranslated.
    if (bookReader->addBookmark())
        QMessageBox::information(this, QStringLiteral("提示"), tr("书签添加成功"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
    else if (bookReader->getBook()->hasBook())
        QMessageBox::information(this, QStringLiteral("提示"),
                                 tr("书签添加失败：%1").arg(bookReader->getBook()->bookmarkError()),
                                 QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::find()
{
    BookDialogScope scope(bookDialogsOpen);
    FindDialog dialog(bookReader->getBook()->getText(), bookReader->getCurrentOffset(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.getOffset() != -1)
        bookReader->jumpToPosition(dialog.getOffset());
}

QPoint MainWindow::centredTopLeft(const QRect &available, const QSize &window)
{
    return QPoint((available.left() + available.right()) / 2 - window.width() / 2,
                  (available.top() + available.bottom()) / 2 - window.height() / 2);
}

void MainWindow::centreWindow()
{
    move(centredTopLeft(QGuiApplication::primaryScreen()->availableGeometry(), size()));
    showAndRaise();
}

void MainWindow::showAndRaise()
{
    if (isHidden())
        show();
    raise();
}

void MainWindow::showPreferences()
{
    if (!preferences) {
        preferences = new PreferenceDialog(config.get(), hotKeys.get(), this,
                                           DeviceId::forApplication(QStringLiteral(READER_APP_ID)));
        preferences->setWindowFlags(Qt::Dialog);
    }
    if (preferences->isActiveWindow())
        return;
    preferences->show();
    preferences->raise();
}

void MainWindow::popupMenu()
{
    if (!menu) {
        menu = new PopupMenu(this);
        connect(menu, &PopupMenu::commandChosen, this, &MainWindow::onHotkeyPressed);
    }
    menu->exec(QCursor::pos());
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    hotKeys->onKeyPressed(event);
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
    region = WindowEdges::regionAt(position.x(), position.y(), frame.width(), frame.height());
    setCursor(WindowEdges::cursorFor(region));
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        pressed = true;
        pressPosition = event->globalPos();
        windowPositionAtPress = frameGeometry().topLeft();
    } else if (event->button() == Qt::RightButton) {
        popupMenu();
    }
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = mapToGlobal(event->localPos().toPoint());
    if (!pressed)
        return;
    moved = true;
    if (region == WindowEdges::Interior) {
        move(windowPositionAtPress + global - pressPosition);
        return;
    }
    QRect frame = frameGeometry();
    if (WindowEdges::resizedFrame(frame, region, global))
        setGeometry(frame);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (!moved && config->clickNextPage)
        bookReader->nextPage();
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
    if (event->angleDelta().y() < 0)
        bookReader->nextPage();
    else
        bookReader->backPage();
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    config->setWindowRect(frameGeometry());
}
