/*
 * Implements the update dialog. The constructor builds the form, gives the log browser an
 * UpdateLogDocument, and hides the browser, progress bar and positive button. It then connects
 * each UpdateFlow signal to a widget or a handler here. The buttons pass the user's answer to
 * proceed() or cancel(), and the getters and setters forward to the flow. The updateFound,
 * checkFailed and settled handlers reject a dialog that is still hidden, so a silent automatic
 * check leaves nothing on screen. showUpdate instead runs a hidden dialog modally.
 */
#include "whatsnewdlg.h"

#include "ui_whatsnewdlg.h"
#include "updatelogdocument.h"
#include "weburl.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QUrl>

#include <limits>

namespace {

// What the positive button says in each mode.
struct ModeText
{
    UpdateFlow::Mode mode;
    const char *text;
};

constexpr ModeText modeTexts[] = {
    {UpdateFlow::Check, QT_TRANSLATE_NOOP("WhatsNewDlg", "检查更新")},
    {UpdateFlow::Download, QT_TRANSLATE_NOOP("WhatsNewDlg", "下载")},
    {UpdateFlow::Install, QT_TRANSLATE_NOOP("WhatsNewDlg", "安装")},
    {UpdateFlow::OpenWeb, QT_TRANSLATE_NOOP("WhatsNewDlg", "立即体验")},
};

} // namespace

WhatsNewDlg::WhatsNewDlg(const QString &appId, int verCode, const QString &devId, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::WhatsNewDlg>())
    , m_flow(std::make_unique<UpdateFlow>(appId, verCode, devId))
{
    m_ui->setupUi(this);
    // Parented to the browser, so it is deleted with it. It replaces the default document, which
    // would load the resources the log names.
    m_ui->textBrowser->setDocument(new UpdateLogDocument(m_ui->textBrowser));
    connect(m_ui->textBrowser, &QTextBrowser::anchorClicked, this, &WhatsNewDlg::openLogLink);
    m_ui->textBrowser->hide();
    m_ui->progressBar->hide();
    m_ui->btn_positive->hide();
    moveToScreenCenter(false);

    connect(m_flow.get(), &UpdateFlow::status, m_ui->label, &QLabel::setText);
    connect(m_flow.get(), &UpdateFlow::offered, this, &WhatsNewDlg::offer);
    connect(m_flow.get(), &UpdateFlow::withdrawn, m_ui->btn_positive, &QWidget::hide);
    connect(m_flow.get(), &UpdateFlow::settled, this, &WhatsNewDlg::settle);
    connect(m_flow.get(), &UpdateFlow::updateFound, this, &WhatsNewDlg::showUpdate);
    connect(m_flow.get(), &UpdateFlow::checkFailed, this, &WhatsNewDlg::showCheckFailure);
    connect(m_flow.get(), &UpdateFlow::downloadStarted, m_ui->progressBar, &QWidget::show);
    connect(m_flow.get(), &UpdateFlow::downloadProgress, this, &WhatsNewDlg::showProgress);
    // Once the web page is open, the dialog closes as if cancelled.
    connect(m_flow.get(), &UpdateFlow::finished, this, &QDialog::reject);
}

WhatsNewDlg::~WhatsNewDlg() = default;

UpdateFlow *WhatsNewDlg::flow() const
{
    return m_flow.get();
}

void WhatsNewDlg::checkUpdate(const QString &url, bool manual)
{
    m_flow->check(url, manual);
}

bool WhatsNewDlg::isForceUpdate() const
{
    return m_flow->isForceUpdate();
}

void WhatsNewDlg::moveToScreenCenter(bool large)
{
    // The dialog stays 90 high for status lines and grows to 408 once a log is shown.
    resize(300, large ? 408 : 90);
    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen, the dialog is only resized.
    if (!screen)
        return;
    const QPoint centre = screen->availableGeometry().center();
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

QString WhatsNewDlg::getDownloadPath() const
{
    return m_flow->downloadPath();
}

void WhatsNewDlg::setProgramPath(const QString &path)
{
    m_flow->setProgramPath(path);
}

QString WhatsNewDlg::programPath() const
{
    return m_flow->programPath();
}

WhatsNewDlg::Mode WhatsNewDlg::mode() const
{
    return m_flow->mode();
}

void WhatsNewDlg::setPublicKey(const QByteArray &key)
{
    m_flow->setPublicKey(key);
}

QByteArray WhatsNewDlg::publicKey() const
{
    return m_flow->publicKey();
}

void WhatsNewDlg::setCheckTimeout(int ms)
{
    m_flow->setCheckTimeout(ms);
}

bool WhatsNewDlg::lastCheckFailed() const
{
    return m_flow->lastCheckFailed();
}

void WhatsNewDlg::on_btn_positive_clicked()
{
    m_flow->proceed();
}

void WhatsNewDlg::on_btn_cancel_clicked()
{
    m_flow->cancel();
    reject();
}

void WhatsNewDlg::offer(UpdateFlow::Mode mode)
{
    // Each of the four modes has an entry in the table, so the button's text always changes here.
    for (const ModeText &entry : modeTexts) {
        if (entry.mode == mode)
            m_ui->btn_positive->setText(tr(entry.text));
    }
    m_ui->btn_positive->show();
}

void WhatsNewDlg::showUpdate(const QString &log)
{
    // The one text that may format itself; its document loads nothing.
    m_ui->textBrowser->setText(log);
    m_ui->textBrowser->show();
    moveToScreenCenter(true);
    // An automatic check shows its dialog only here. exec() blocks until the user answers, and the
    // dialog may be deleted meanwhile, so the guard is checked before touching it again.
    if (isHidden()) {
        const QPointer<WhatsNewDlg> guard(this);
        exec();
        if (!guard)
            return;
    }
    // A dialog that is still hidden, whether because exec() was not run or because it has already
    // closed, is rejected as in the other handlers.
    if (isHidden())
        reject();
}

void WhatsNewDlg::showCheckFailure(const QString &detail)
{
    // An empty detail leaves the browser's text as it was.
    if (!detail.isEmpty())
        m_ui->textBrowser->setPlainText(detail);
    // Paints the label's new text at once rather than waiting for the event loop.
    repaint();
    if (isHidden())
        reject();
}

void WhatsNewDlg::settle()
{
    // Nothing more will be offered, so the cancel button now only closes the dialog.
    m_ui->btn_cancel->setText(tr("关闭"));
    if (isHidden())
        reject();
}

void WhatsNewDlg::showProgress(qint64 received, qint64 total)
{
    // The bar counts in int; sizes of 2 GiB and more are shown in KiB.
    const qint64 unit = total > std::numeric_limits<int>::max() ? 1024 : 1;
    m_ui->progressBar->setMaximum(int(total / unit));
    m_ui->progressBar->setValue(int(received / unit));
}

void WhatsNewDlg::openLogLink(const QUrl &url)
{
    // The log's links go to the web browser, and only web links: the text
    // comes from the network.
    if (isWebUrl(url))
        QDesktopServices::openUrl(url);
}
