#include "whatsnewdlg.h"

#include "installlauncher.h"
#include "packagefile.h"
#include "ui_whatsnewdlg.h"
#include "updatemodel.h"
#include "weburl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

namespace {

// What the positive button says in each mode.
struct ModeText
{
    WhatsNewDlg::Mode mode;
    const char *text;
};

constexpr ModeText modeTexts[] = {
    {WhatsNewDlg::Check, QT_TRANSLATE_NOOP("WhatsNewDlg", "检查更新")},
    {WhatsNewDlg::Download, QT_TRANSLATE_NOOP("WhatsNewDlg", "下载")},
    {WhatsNewDlg::Install, QT_TRANSLATE_NOOP("WhatsNewDlg", "安装")},
    {WhatsNewDlg::OpenWeb, QT_TRANSLATE_NOOP("WhatsNewDlg", "立即体验")},
};

QString megabytes(qint64 bytes)
{
    return QString::number(double(bytes) / 1048576.0, 'f', 2) + QStringLiteral("MB");
}

}

WhatsNewDlg::WhatsNewDlg(const QString &appId, int verCode, const QString &devId, QWidget *parent)
    : QDialog(parent)
    , ui(new Ui::WhatsNewDlg)
    , m_appId(appId)
    , m_verCode(verCode)
    , m_devId(devId)
    , m_programPath(QCoreApplication::applicationFilePath())
{
    ui->setupUi(this);
    ui->textBrowser->hide();
    ui->progressBar->hide();
    ui->btn_positive->hide();
    moveToScreenCenter(false);
    connect(&m_download, &HttpDownload::fileDownloadProgress, this,
            &WhatsNewDlg::onDownloadProgress);
}

WhatsNewDlg::~WhatsNewDlg()
{
    for (const QPointer<UpdateModel> &check : qAsConst(m_checks)) {
        if (check)
            check->cancel();
    }
    delete ui;
}

void WhatsNewDlg::checkUpdate(const QString &url, bool manual)
{
    m_url = url;
    m_checks.removeAll(QPointer<UpdateModel>());
    auto *model = new UpdateModel(nullptr); // deletes itself after its one result
    m_checks.append(model);
    model->check(url, this, m_appId, m_verCode, m_devId, manual);
}

bool WhatsNewDlg::isForceUpdate() const
{
    return m_data.hasUpdate && m_data.force;
}

void WhatsNewDlg::moveToScreenCenter(bool large)
{
    resize(300, large ? 408 : 90);
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QPoint centre = screen->availableGeometry().center();
    move(centre.x() - width() / 2, centre.y() - height() / 2);
}

QString WhatsNewDlg::getDownloadPath() const
{
    const QString dir = QCoreApplication::applicationDirPath() + QDir::separator()
        + QStringLiteral("update") + QDir::separator();
    QDir().mkpath(dir);
    return dir + PackageFile::fileName(m_data.url, m_data.latestVer);
}

void WhatsNewDlg::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString WhatsNewDlg::programPath() const
{
    return m_programPath;
}

WhatsNewDlg::Mode WhatsNewDlg::mode() const
{
    return m_mode;
}

void WhatsNewDlg::onSuccess(UpdateData data)
{
    if (data.hasUpdate && !isWebUrl(QUrl(data.url))) {
        // Neither the browser nor the downloader is given anything but a
        // web address; an answer pointing elsewhere is not an update.
        onFailed(-1, tr("更新地址无效"));
        return;
    }
    m_data = data;
    if (m_data.hasUpdate) {
        ui->label->setText(tr("发现新版本 v") + m_data.latestVer);
        ui->textBrowser->setText(m_data.updateLog);
        ui->textBrowser->show();
        ui->btn_positive->show();
        setMode(m_data.goWeb ? OpenWeb : Download);
        moveToScreenCenter(true);
        if (isHidden()) {
            const QPointer<WhatsNewDlg> guard(this);
            exec();
            if (!guard)
                return;
        }
    } else {
        ui->label->setText(tr("已是最新版"));
        ui->btn_cancel->setText(tr("关闭"));
    }
    if (isHidden())
        reject();
}

void WhatsNewDlg::onFailed(int code, QString message)
{
    if (message.isEmpty())
        message = tr("服务器错误");
    const QString text = message + QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
    ui->label->setText(text);
    if (code < 1001)
        ui->textBrowser->setText(text);
    setMode(Check);
    ui->btn_positive->show();
    repaint();
    if (isHidden())
        reject();
}

void WhatsNewDlg::on_btn_positive_clicked()
{
    switch (m_mode) {
    case OpenWeb:
        QDesktopServices::openUrl(QUrl(m_data.url));
        reject();
        break;
    case Download:
        ui->label->setText(tr("正在下载..."));
        ui->progressBar->show();
        m_download.startDownLoad(m_data.url, getDownloadPath());
        ui->btn_positive->hide();
        break;
    case Check:
        ui->label->setText(tr("正在检查更新..."));
        checkUpdate(m_url, false);
        ui->btn_positive->hide();
        break;
    case Install:
        ui->label->setText(tr("开始安装..."));
        if (!InstallLauncher::start(getDownloadPath(), m_programPath)) {
            // Ending the program now would leave it closed and not updated.
            ui->label->setText(tr("无法启动升级程序"));
            break;
        }
        QCoreApplication::exit(0);
        ui->btn_positive->hide();
        break;
    }
}

void WhatsNewDlg::on_btn_cancel_clicked()
{
    if (m_download.isDownload())
        m_download.stopDownLoad();
    reject();
}

void WhatsNewDlg::onDownloadProgress(qlonglong cur, qlonglong total)
{
    ui->label->setText(tr("下载中...") + megabytes(cur) + QLatin1Char('/') + megabytes(total));
    ui->progressBar->setMaximum(int(total));
    ui->progressBar->setValue(int(cur));
    if (cur == total)
        packageComplete();
}

void WhatsNewDlg::packageComplete()
{
    const QString path = getDownloadPath();
    if (!PackageFile::matches(path, m_data.md5, m_data.size)) {
        // A package that is not the one the service described is never
        // offered for installation.
        QFile::remove(path);
        showFailure(tr("安装包校验失败，已删除"));
        return;
    }
    ui->label->setText(tr("下载完成"));
    setMode(Install);
    ui->btn_positive->show();
}

void WhatsNewDlg::setMode(Mode mode)
{
    m_mode = mode;
    for (const ModeText &entry : modeTexts) {
        if (entry.mode == mode)
            ui->btn_positive->setText(tr(entry.text));
    }
}

void WhatsNewDlg::showFailure(const QString &text)
{
    ui->label->setText(text);
    setMode(Check);
    ui->btn_positive->show();
}
