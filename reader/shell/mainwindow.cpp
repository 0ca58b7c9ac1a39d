#include "mainwindow.h"
#include "ui_mainwindow.h"

#include "autoturn.h"
#include "buildsettings.h"
#include "desktoppresence.h"
#include "deviceid.h"
#include "interruptionwatch.h"
#include "managerdrag.h"
#include "popupmenu.h"
#include "refusedkeysnotice.h"
#include "screenplacement.h"
#include "screenwatch.h"
#include "unfocusedshow.h"
#include "windowplatform.h"

#include "config/readerconfig.h"
#include "dialogs/bookmarkdialog.h"
#include "dialogs/contentsdialog.h"
#include "dialogs/finddialog.h"
#include "dialogs/preferencedialog.h"
#include "engine/reader.h"
#include "files/filename.h"
#include "hotkeys/hotkey.h"
#include "hotkeys/hotkeymanager.h"
#include "whatsnewdlg.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QGuiApplication>
#include <QMimeData>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWheelEvent>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace {

constexpr int RelayoutDelayMs = 100;
constexpr int CursorMonitorMs = 250;
constexpr int NoticeMs = 8000;
// A window that is shown but not painted (on another workspace, say) still
// gets its global keys and its update check after this long.
constexpr int UnpaintedStartMs = 1000;

// The moves through the book, each with what the reader is told when the
// book has no further to go that way.
struct Move
{
    HotKey::KeyCode code;
    bool (Reader::*step)();
    const char *atEnd;
};

constexpr Move Moves[] = {
    {HotKey::BACK, &Reader::backPage, QT_TRANSLATE_NOOP("MainWindow", "已是首页")},
    {HotKey::NEXT, &Reader::nextPage, QT_TRANSLATE_NOOP("MainWindow", "已是末页")},
    {HotKey::BACK_CHAPTER, &Reader::backChapter, QT_TRANSLATE_NOOP("MainWindow", "已是第一章")},
    {HotKey::NEXT_CHAPTER, &Reader::nextChapter, QT_TRANSLATE_NOOP("MainWindow", "已是最后一章")},
};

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

// A book's file name as the user reads it.
QString shownName(const QString &path)
{
    return FileName::shown(QFileInfo(path).fileName());
}

// The first local file among the dropped URLs; folders and anything that is
// no file are not books.
QString droppedBook(const QMimeData *data)
{
    if (!data || !data->hasUrls())
        return QString();
    for (const QUrl &url : data->urls()) {
        const QString path = FileName::fromUrl(url);
        if (FileName::isFile(path))
            return path;
    }
    return QString();
}

// Where a hover event points: Qt 6 names it position() and deprecates the
// Qt 5 name, which Qt 5 alone has.
template <typename Event>
auto hoverPosition(const Event *event, int) -> decltype(event->position())
{
    return event->position();
}

template <typename Event>
QPointF hoverPosition(const Event *event, long)
{
    return event->posF();
}

} // namespace

MainWindow::MainWindow(QWidget *parent, const QString &book)
    : QMainWindow(parent)
    , m_onWayland(WindowPlatform::isWayland())
    , m_relayoutDelay(RelayoutDelayMs)
    , m_hotKeys(std::make_unique<HotKeyManager>(HotKeyManager::GlobalKeys::BindLater))
    , m_cursorMonitor(new QTimer(this))
    , m_noticeTimer(new QTimer(this))
    , m_ui(std::make_unique<Ui::MainWindow>())
{
    m_ui->setupUi(this);
    m_ui->notice->hide();
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_ui->notice, &QWidget::hide);
    m_config = std::make_unique<ReaderConfig>();
    m_bookReader = std::make_unique<Reader>(m_config.get());
    m_autoTurn = new AutoTurn(std::chrono::seconds(m_config->autoTurnSeconds), this);
    connect(m_autoTurn, &AutoTurn::turnDue, this, &MainWindow::turnPageByItself);
    connect(m_config.get(), &ReaderConfig::autoTurnSecondsChanged, m_autoTurn,
            [this](int seconds) { m_autoTurn->setInterval(std::chrono::seconds(seconds)); });
    auto *interruption = new InterruptionWatch(this);
    m_autoTurn->setInterrupted(interruption->isInterrupted());
    connect(interruption, &InterruptionWatch::changed, m_autoTurn, &AutoTurn::setInterrupted);

    connect(&m_relayoutDelay, &QThread::finished, this, &MainWindow::refreshAndPaint);
    connect(m_bookReader.get(), &Reader::changed, this, QOverload<>::of(&QWidget::update));
    connect(m_bookReader->getBook(), &Book::bookmarkProblem, this, &MainWindow::showNotice);
    connect(m_bookReader->getBook(), &Book::bookmarkAdded, this, &MainWindow::onBookmarkAdded);
    connect(m_config.get(), &ReaderConfig::fontChanged, this, &MainWindow::refreshAndPaint);
    connect(m_config.get(), &ReaderConfig::topOnWindow, this, &MainWindow::onTopWindow);
    connect(m_config.get(), &ReaderConfig::backgroundChanged, this, &MainWindow::onBackgroundChanged);
    connect(m_hotKeys.get(), &HotKeyManager::hotKeyPressed, this, &MainWindow::onHotkeyPressed);

    placeOnScreens(m_config->windowRect);
    connect(new ScreenWatch(this), &ScreenWatch::changed, this, &MainWindow::keepOnScreens);
    applyWindowFlags();
    setAttribute(Qt::WA_TranslucentBackground);
    // The window is read beside other work: coming up (at the start, by the
    // show key, centred) it must not take the keyboard from the program the
    // user types in. Only a request for the window itself activates it.
    new UnfocusedShow(this);
    auto *presence = new DesktopPresence(this);
    const auto placeOnDesktop = [this, presence] {
        presence->set(m_config->skipTaskbar, m_config->onAllWorkspaces);
    };
    placeOnDesktop();
    connect(m_config.get(), &ReaderConfig::desktopPresenceChanged, presence, placeOnDesktop);
    onBackgroundChanged();

    connect(m_cursorMonitor, &QTimer::timeout, this, &MainWindow::monitorCursor);
    m_cursorMonitor->start(CursorMonitorMs);

    setAcceptDrops(true);
    if (!book.isEmpty())
        openBook(book);
    else if (m_config->openLastFile)
        openBook(m_config->getLastFilePath());
}

// What the first page does not need waits until it is on the screen: every
// global key is a request the display server answers, and the update check
// loads the network and TLS libraries.
void MainWindow::startBehindFirstPaint()
{
    if (m_started)
        return;
    m_started = true;
    m_hotKeys->bindGlobalKeys();
    connect(m_hotKeys.get(), &HotKeyManager::globalKeysRefused, this, &MainWindow::onGlobalKeysRefused);
    // The service behind the keys may change after the start (the desktop's
    // refusal hands them to X11); what that means is told once.
    connect(m_hotKeys.get(), &HotKeyManager::globalKeysChanged, this, [this] { onGlobalKeysRefused({}); });
    // Told once for all the keys bound above, before anyone listened.
    QList<int> refusedOrReplaced = m_hotKeys->refusedGlobalKeys() + m_hotKeys->replacedDefaults().keys();
    std::sort(refusedOrReplaced.begin(), refusedOrReplaced.end());
    onGlobalKeysRefused(refusedOrReplaced);

    if (m_placeUnstored)
        m_config->setWindowRect(frameGeometry());
    startUpdateCheck();
}

MainWindow::~MainWindow()
{
    // Global keys go first, so that no command arrives while the rest is torn down.
    m_hotKeys.reset();
    m_bookReader.reset();
    m_config.reset();
}

void MainWindow::startUpdateCheck()
{
    m_updateDlg = new WhatsNewDlg(QStringLiteral(READER_APP_ID), READER_VERSION_CODE,
                                DeviceId::forApplication(QStringLiteral(READER_APP_ID)), this);
    // The check may end (and the dialog close) while the window is hidden:
    // Qt would take that for the last window closing and end the program.
    m_updateDlg->setAttribute(Qt::WA_QuitOnClose, false);
    connect(m_updateDlg, &QDialog::finished, this, &MainWindow::onUpdateDlgClosed);
    m_updateDlg->checkUpdate(QStringLiteral(READER_UPDATE_URL), false);
}

void MainWindow::applyWindowFlags()
{
    setWindowFlags(Qt::FramelessWindowHint);
    setWindowFlag(Qt::NoDropShadowWindowHint);
    if (m_config->topWindow)
        setWindowFlag(Qt::WindowStaysOnTopHint);
}

void MainWindow::openBook(QString path)
{
    if (path.isEmpty())
        return;
    // A file that cannot be read as a book stays out of the history.
    if (!m_bookReader->openBook(path, ReaderConfig::bookEncoding(path))) {
        showNotice(tr("无法打开 %1：%2").arg(shownName(path), m_bookReader->getBook()->openError()));
        return;
    }
    // The pages were set turning for the book read before.
    m_autoTurn->stop();
    m_bookReader->refresh();
    m_config->setLastFile(path);
}

QLabel *MainWindow::noticeLabel() const
{
    return m_ui->notice;
}

// Over the foot of the page rather than in the layout: the page keeps its
// size, so its text does not flow anew while the note comes and goes.
void MainWindow::showNotice(const QString &text)
{
    m_ui->notice->setText(text);
    placeNotice();
    m_ui->notice->raise();
    m_ui->notice->show();
    m_noticeTimer->start(NoticeMs);
}

// Again whenever the page's size changes: a note shown while the window is
// being built would otherwise keep the size of a page not yet laid out.
void MainWindow::placeNotice()
{
    QLabel *note = m_ui->notice;
    const QRect area = m_ui->centralwidget->rect().adjusted(2, 2, -2, -2);
    const int height = qMin(area.height(), note->heightForWidth(area.width()));
    note->setGeometry(area.left(), area.bottom() + 1 - height, area.width(), height);
}

void MainWindow::refreshAndPaint()
{
    m_bookReader->refresh();
}

void MainWindow::onTopWindow(bool top)
{
    // A compositor ignores the hint; changing the flags would only unmap
    // and map the window again.
    if (!m_onWayland)
        setWindowFlag(Qt::WindowStaysOnTopHint, top);
    if (isHidden())
        show();
    if (top)
        raise();
}

void MainWindow::onBackgroundChanged()
{
    // Qt's Wayland windows have no opacity of their own; paintEvent() fades
    // the page instead.
    if (m_config->backgroundType == WholeWindow && !m_onWayland)
        setWindowOpacity(m_config->translucent / 100.0);
    else
        setWindowOpacity(1.0);
    update();
}

void MainWindow::onUpdateDlgClosed(int)
{
    if (m_updateDlg && m_updateDlg->isForceUpdate())
        close();
}

void MainWindow::monitorCursor()
{
    if (m_config->translucent > HoverBoostThreshold)
        return;
    if (frameGeometry().contains(QCursor::pos())) {
        if (m_hoverBoost == 0) {
            m_hoverBoost = HoverBoost;
            update();
        }
    } else if (m_hoverBoost > 0) {
        m_hoverBoost = 0;
        update();
    }
}

QColor MainWindow::paintedBackground() const
{
    QColor color = m_config->backgroundColor;
    if (m_config->backgroundType == BackgroundOnly)
        color.setAlpha(qMin(255, (m_hoverBoost + m_config->translucent) * 255 / 100));
    return color;
}

void MainWindow::paintEvent(QPaintEvent *event)
{
    QMainWindow::paintEvent(event);

    // Only note the change here: the page is laid out again once resizing
    // has paused, never on every paint of a drag.
    QRect page(m_ui->label->pos(), m_ui->label->size());
    if (!m_config->setPageRect(page))
        m_relayoutDelay.trigger();

    QPainter painter(this);
    painter.fillRect(QRect(0, 0, width(), height()), paintedBackground());
    m_bookReader->paint(&painter);
    if (m_onWayland && m_config->backgroundType == WholeWindow) {
        // Faded as a whole once painted, as a window's opacity would: text
        // over the page shows the desktop, not the page, through it.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.fillRect(rect(), QColor(0, 0, 0, m_config->translucent * 255 / 100));
    }

    // Queued, it runs once this paint has been handed to the window system,
    // not in the middle of it.
    if (!m_started)
        QMetaObject::invokeMethod(this, &MainWindow::startBehindFirstPaint, Qt::QueuedConnection);
}

void MainWindow::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    placeNotice();
    if (!m_started)
        QTimer::singleShot(UnpaintedStartMs, this, &MainWindow::startBehindFirstPaint);
}

void MainWindow::onHotkeyPressed(int keyCode)
{
    const int action = HotKey::actionOf(keyCode);
    for (const Move &move : Moves) {
        if (move.code == action) {
            const bool moved = (m_bookReader.get()->*move.step)();
            turnedByHand(moved);
            if (!moved)
                inform(QCoreApplication::translate("MainWindow", move.atEnd));
            return;
        }
    }
    switch (action) {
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
    case HotKey::HIDE:
        hideWithCompanions();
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
    case HotKey::AUTO_TURN:
        switchAutoTurn();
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
    return m_refusedNotice;
}

void MainWindow::onGlobalKeysRefused(const QList<int> &codes)
{
    // Where the session has no global keys at all, every start would bring
    // the same notice; the key fields in the preferences say it instead.
    // The session as a whole (a Wayland desktop without the shortcut
    // service, say) is told about once, in the same notice.
    const auto worthNotice = [this](int code) {
        const auto why = m_hotKeys->refusal(HotKey::KeyCode(code));
        return why == QxtGlobalShortcut::HeldElsewhere || why == QxtGlobalShortcut::NoSuchKey
            || why == QxtGlobalShortcut::RefusedByDesktop;
    };
    const auto replaced = m_hotKeys->replacedDefaults();
    const QString limitation = m_hotKeys->limitationNotice();
    const bool newLimitation = !limitation.isEmpty() && limitation != m_toldLimitation;
    const bool worthAny = std::any_of(codes.cbegin(), codes.cend(),
                                      [&](int code) { return worthNotice(code) || replaced.contains(code); });
    if (!worthAny && !newLimitation)
        return;
    m_toldLimitation = limitation;

    QStringList lines;
    QStringList replacements;
    // What the notice is about, as one text: the user who said not to be
    // told again hears again only when it changes.
    QStringList subject;
    for (auto it = replaced.cbegin(); it != replaced.cend(); ++it) {
        const auto keyCode = HotKey::KeyCode(it.key());
        replacements << tr("%1（%2）：已被其他程序占用，改用 %3")
                            .arg(it.value(), HotKey::actionName(it.key()), m_hotKeys->getHotKey(keyCode));
        subject << QStringLiteral("%1=%2>%3").arg(it.key()).arg(it.value(), m_hotKeys->getHotKey(keyCode));
    }
    for (const int code : m_hotKeys->refusedGlobalKeys()) {
        if (!worthNotice(code))
            continue;
        const auto keyCode = HotKey::KeyCode(code);
        lines << tr("%1（%2）：%3")
                     .arg(m_hotKeys->getHotKey(keyCode), HotKey::actionName(code),
                          m_hotKeys->refusalReason(keyCode));
        subject << QStringLiteral("%1=%2").arg(code).arg(m_hotKeys->getHotKey(keyCode));
    }
    QStringList paragraphs;
    if (!replacements.isEmpty()) {
        paragraphs << tr("下列全局快捷键的默认组合已被桌面或其他程序占用，已自动换用：\n%1")
                          .arg(replacements.join(QLatin1Char('\n')));
    }
    if (!lines.isEmpty()) {
        paragraphs << tr("下列全局快捷键没有生效：\n%1\n\n可在“设置 → 快捷键”中换一个组合。")
                          .arg(lines.join(QLatin1Char('\n')));
    }
    if (!limitation.isEmpty()) {
        paragraphs << limitation;
        subject << limitation;
    }
    const QString told = subject.join(QLatin1Char(';'));
    if (told == RefusedKeysNotice::dismissed())
        return;
    const QString text = paragraphs.join(QStringLiteral("\n\n"));
    if (!m_refusedNotice) {
        m_refusedNotice = new QMessageBox(QMessageBox::Information, tr("提示"), text, QMessageBox::Ok, this);
        m_refusedNotice->setObjectName(QStringLiteral("refusedKeysNotice"));
        m_refusedNotice->setAttribute(Qt::WA_DeleteOnClose);
        // Like the window, it comes up without taking the keyboard.
        new UnfocusedShow(m_refusedNotice);
        // It reports, it asks nothing: reading and the other windows go on.
        m_refusedNotice->setModal(false);
        m_refusedNotice->setWindowModality(Qt::NonModal);
        m_refusedNotice->setCheckBox(new QCheckBox(tr("不再提示"), m_refusedNotice));
        connect(m_refusedNotice, &QMessageBox::finished, this, [this] {
            if (m_refusedNotice && m_refusedNotice->checkBox()->isChecked())
                RefusedKeysNotice::dismiss(m_refusedNotice->property("told").toString());
        });
    } else {
        m_refusedNotice->setText(text);
    }
    m_refusedNotice->setProperty("told", told);
    // Hidden with the window, it comes back with it.
    if (isHidden()) {
        m_hiddenWithWindow.append(m_refusedNotice.data());
        return;
    }
    m_refusedNotice->show();
    m_refusedNotice->raise();
}

void MainWindow::inform(const QString &text)
{
    QMessageBox::information(this, tr("提示"), text, QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::chooseAndOpenBook()
{
    if (m_bookDialogsOpen > 0)
        return;
    BookDialogScope scope(m_bookDialogsOpen);
    // A dialog of the desktop names the file by a URL, which keeps every
    // byte of its name.
    const QUrl chosen = QFileDialog::getOpenFileUrl(this, tr("选择文件"), FileName::toUrl(m_config->getLastFilePath()),
                                                    tr("电子书 (*.txt *.epub);;文本文件 (*.txt);;所有文件 (*)"));
    openBook(FileName::fromUrl(chosen));
}

// A dialog that holds the book's live text must not see it replaced.
void MainWindow::openBookUnlessBusy(const QString &path)
{
    if (m_bookDialogsOpen > 0) {
        showNotice(tr("关闭对话框后才能打开 %1").arg(shownName(path)));
        return;
    }
    openBook(path);
}

// Remembered for the book once it reads so, for the next opening.
void MainWindow::readBookInEncoding(const QByteArray &encoding)
{
    const QString path = m_bookReader->getBook()->getPath();
    if (m_bookDialogsOpen > 0) {
        showNotice(tr("关闭对话框后才能打开 %1").arg(shownName(path)));
        return;
    }
    if (!m_bookReader->reopenInEncoding(encoding)) {
        showNotice(tr("无法打开 %1：%2").arg(shownName(path), m_bookReader->getBook()->openError()));
        return;
    }
    ReaderConfig::setBookEncoding(path, encoding);
}

void MainWindow::openHandedOverBook(const QString &path)
{
    if (!path.isEmpty())
        openBookUnlessBusy(path);
    setWindowState(windowState() & ~Qt::WindowMinimized);
    // The user asked for this window by starting the program again: it
    // takes the keyboard, and the window system learns that it may.
    setAttribute(Qt::WA_ShowWithoutActivating, false);
    showAndRaise();
    activateWindow();
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void MainWindow::closeBook()
{
    if (m_bookDialogsOpen > 0)
        return;
    m_autoTurn->stop();
    m_bookReader->close();
}

void MainWindow::switchAutoTurn()
{
    if (m_autoTurn->isOn()) {
        m_autoTurn->stop();
        showNotice(tr("自动翻页已停止"));
        return;
    }
    if (!m_bookReader->hasNextPage()) {
        showNotice(tr("已是末页，无法自动翻页"));
        return;
    }
    m_autoTurn->start();
    showNotice(tr("自动翻页：每 %1 秒翻一页").arg(m_config->autoTurnSeconds));
}

void MainWindow::turnPageByItself()
{
    m_bookReader->nextPage();
    // The last page is read at leisure; nothing follows it.
    if (!m_bookReader->hasNextPage()) {
        m_autoTurn->stop();
        showNotice(tr("已到末页，自动翻页已停止"));
    }
}

void MainWindow::turnedByHand(bool turned)
{
    if (turned)
        m_autoTurn->restartInterval();
}

void MainWindow::showContents()
{
    BookDialogScope scope(m_bookDialogsOpen);
    m_bookReader->updateContents();
    Book *book = m_bookReader->getBook();
    const Content current = book->getContentByPosition(m_bookReader->getCurrentOffset());
    // A child of the window, so that the window system keeps it above the
    // window even when that stays on top of the others.
    ContentsDialog dialog(book->getBookName(true), book->getContents(), current.valid ? current.offset : -1,
                          book->hasBook() ? book->getText()->length() : 0, this);
    if (dialog.exec() != QDialog::Accepted)
        return;
    if (dialog.getSelectOffset() != -1)
        m_bookReader->jumpToPosition(dialog.getSelectOffset());
    else if (dialog.getSelectPermille() != -1)
        m_bookReader->jumpToPermille(dialog.getSelectPermille());
}

void MainWindow::showBookmarks()
{
    BookDialogScope scope(m_bookDialogsOpen);
    // Another reader of the same book may have added or deleted bookmarks.
    m_bookReader->getBook()->reloadBookmarks();
    BookmarkDialog dialog(m_bookReader->getBook(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.getSelectOffset() != -1)
        m_bookReader->jumpToPosition(dialog.getSelectOffset());
}

// The bookmark is written behind the window, which stays usable while
// another program holds the file; the reader is told once it is on disk.
void MainWindow::addBookmark()
{
    m_bookReader->addBookmark();
}

void MainWindow::onBookmarkAdded(bool added, const QString &problem)
{
    // The title of this message is deliberately left untranslated.
    if (added)
        QMessageBox::information(this, QStringLiteral("提示"), tr("书签添加成功"), QMessageBox::Ok,
                                 QMessageBox::NoButton);
    else
        QMessageBox::information(this, QStringLiteral("提示"), tr("书签添加失败：%1").arg(problem),
                                 QMessageBox::Ok, QMessageBox::NoButton);
}

void MainWindow::find()
{
    BookDialogScope scope(m_bookDialogsOpen);
    FindDialog dialog(m_bookReader->getBook()->getText(), m_bookReader->getCurrentOffset(), this);
    if (dialog.exec() == QDialog::Accepted && dialog.getOffset() != -1)
        m_bookReader->jumpToPosition(dialog.getOffset());
}

QPoint MainWindow::centredTopLeft(const QRect &available, const QSize &window)
{
    return QPoint((available.left() + available.right()) / 2 - window.width() / 2,
                  (available.top() + available.bottom()) / 2 - window.height() / 2);
}

QRect MainWindow::placeOnScreens(const QRect &frame)
{
    QVector<QRect> available;
    const auto screens = QGuiApplication::screens();
    for (const QScreen *screen : screens)
        available << screen->availableGeometry();
    // The frame is what is stored and moved; without decorations the
    // window's size is the frame's.
    const QRect place = ScreenPlacement::fitted(frame, available);
    move(place.topLeft());
    resize(place.size());
    return place;
}

void MainWindow::keepOnScreens()
{
    const QRect before = frameGeometry();
    const QRect place = placeOnScreens(before);
    // A move stores the place by itself, but only once the window system
    // has carried it out, and a change of size alone is never stored.
    if (place != before)
        m_config->setWindowRect(place);
}

void MainWindow::centreWindow()
{
    if (m_onWayland) {
        showNotice(tr("Wayland 桌面不让程序摆放自己的窗口：窗口的位置由桌面决定。"));
        showAndRaise();
        return;
    }
    move(centredTopLeft(QGuiApplication::primaryScreen()->availableGeometry(), size()));
    // A window on the screen keeps its place among the others: a raise
    // asked of xfwm4 gives the window the focus as well.
    if (isHidden())
        showAndRaise();
}

void MainWindow::showAndRaise()
{
    if (isHidden())
        show();
    raise();
    const QList<QPointer<QWidget>> companions = m_hiddenWithWindow;
    m_hiddenWithWindow.clear();
    for (QWidget *companion : companions) {
        if (companion) {
            companion->show();
            companion->raise();
        }
    }
}

// The hide key is a boss key: nothing of the reader may stay on the screen.
// Modal dialogs are left alone; hiding one would end it as if cancelled.
void MainWindow::hideWithCompanions()
{
    for (QWidget *child : findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child->isWindow() && child->isVisible() && !child->isModal()
            && child->windowType() != Qt::Popup) {
            child->hide();
            m_hiddenWithWindow.append(child);
        }
    }
    hide();
}

void MainWindow::showPreferences()
{
    if (!m_preferences) {
        m_preferences = new PreferenceDialog(m_config.get(), m_hotKeys.get(), this,
                                           DeviceId::forApplication(QStringLiteral(READER_APP_ID)));
        m_preferences->setWindowFlags(Qt::Dialog);
        m_preferences->setWindowPlacementByDesktop(m_onWayland);
    }
    if (m_preferences->isActiveWindow())
        return;
    m_preferences->show();
    m_preferences->raise();
}

void MainWindow::popupMenu()
{
    if (!m_menu) {
        m_menu = new PopupMenu(this);
        connect(m_menu, &PopupMenu::commandChosen, this, &MainWindow::onHotkeyPressed);
        connect(m_menu, &PopupMenu::recentBookChosen, this, &MainWindow::openBookUnlessBusy);
        connect(m_menu, &PopupMenu::encodingChosen, this, &MainWindow::readBookInEncoding);
    }
    m_menu->setRecentBooks(m_config->fileHistory);
    const Book *book = m_bookReader->getBook();
    m_menu->setEncoding(book->hasBook(), book->encodingChosen(), book->encoding());
    m_menu->setCommandChecked(HotKey::AUTO_TURN, m_autoTurn->isOn());
    m_menu->exec(QCursor::pos());
}

void MainWindow::keyPressEvent(QKeyEvent *event)
{
    m_hotKeys->onKeyPressed(event);
}

bool MainWindow::event(QEvent *event)
{
    if (event->type() == QEvent::HoverMove && m_drag != Drag::ByWindow)
        hoverEvent(hoverPosition(static_cast<QHoverEvent *>(event), 0).toPoint());
    return QMainWindow::event(event);
}

void MainWindow::hoverEvent(QPoint position)
{
    const QRect frame = frameGeometry();
    m_region = WindowEdges::regionAt(position.x(), position.y(), frame.width(), frame.height());
    setCursor(WindowEdges::cursorFor(m_region));
}

void MainWindow::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        // The edge is the one under the press: the last hover may be older
        // than the pointer's way onto it.
        hoverEvent(event->pos());
        m_drag = Drag::Pressed;
        m_pressPosition = mapToGlobal(event->pos());
        m_windowPositionAtPress = frameGeometry().topLeft();
    } else if (event->button() == Qt::RightButton) {
        popupMenu();
    }
}

// Asked on the first move rather than at the press, so that a click still
// reaches the window and can turn the page. The manager measures the drag
// from the press, so the way the pointer came since is not lost.
bool MainWindow::handDragToWindowSystem()
{
    QWindow *window = windowHandle();
    return window && ManagerDrag::start(window, m_pressPosition, m_region);
}

void MainWindow::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint global = mapToGlobal(event->pos());
    if (m_drag == Drag::Pressed)
        m_drag = handDragToWindowSystem() ? Drag::BySystem : Drag::ByWindow;
    // A compositor moves no window for its client.
    if (m_drag != Drag::ByWindow || m_onWayland)
        return;
    followPointer(global);
}

void MainWindow::followPointer(const QPoint &global)
{
    if (m_region == WindowEdges::Interior) {
        move(m_windowPositionAtPress + global - m_pressPosition);
        return;
    }
    QRect frame = frameGeometry();
    if (WindowEdges::resizedFrame(frame, m_region, global))
        setGeometry(frame);
}

void MainWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const bool dragged = m_drag == Drag::ByWindow || m_drag == Drag::BySystem;
    if (!dragged && m_config->clickNextPage)
        turnedByHand(m_bookReader->nextPage());
    m_drag = Drag::None;
    update();
}

void MainWindow::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (!m_config->doubleClickHide)
        return;
    hideWithCompanions();
    event->accept();
}

void MainWindow::wheelEvent(QWheelEvent *event)
{
    if (!m_config->wheelTurnPage)
        return;
    if (event->angleDelta().y() < 0)
        turnedByHand(m_bookReader->nextPage());
    else
        turnedByHand(m_bookReader->backPage());
    event->accept();
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // A compositor never tells a client where its window is: the position
    // Qt reports is only the one asked for, and the stored one stays.
    if (m_onWayland)
        return;
    // The place the window shows at is stored once it has shown: writing
    // the settings file would hold up the first page.
    if (m_started)
        m_config->setWindowRect(frameGeometry());
    else
        m_placeUnstored = true;
}

// A resize by the right or bottom edge moves nothing: the size is stored
// here. Under Wayland beside the stored position, which a compositor never
// tells.
void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    placeNotice();
    if (!isVisible())
        return;
    if (m_onWayland)
        m_config->setWindowRect(QRect(m_config->windowRect.topLeft(), event->size()));
    else if (m_started)
        m_config->setWindowRect(frameGeometry());
    else
        m_placeUnstored = true;
}

void MainWindow::dragEnterEvent(QDragEnterEvent *event)
{
    if (droppedBook(event->mimeData()).isEmpty())
        event->ignore();
    else
        event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent *event)
{
    const QString path = droppedBook(event->mimeData());
    if (path.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    openBookUnlessBusy(path);
}
