#include "whatsnewdlg.h"

#include "buildsettings.h"
#include "installlauncher.h"
#include "packagefile.h"
#include "packagesignature.h"
#include "selfupdate.h"
#include "ui_whatsnewdlg.h"
#include "updatelogdocument.h"
#include "updatemodel.h"
#include "weburl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QUrl>

#include <limits>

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

// Texts from the service are shown no longer than this; a longer one is
// cut and ends in "…". A label or a text browser laying out megabytes of
// text would hold the window for minutes.
constexpr int kLongestShortText = 200;
constexpr int kLongestLog = 20000;

QString shortened(const QString &text, int longest)
{
    if (text.size() <= longest)
        return text;
    int cut = longest;
    if (text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut) + QChar(0x2026);
}

}

WhatsNewDlg::WhatsNewDlg(const QString &appId, int verCode, const QString &devId, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::WhatsNewDlg>())
    , m_appId(appId)
    , m_verCode(verCode)
    , m_devId(devId)
    , m_publicKey(READER_UPDATE_PUBLIC_KEY)
    , m_checkTimeoutMs(Http::defaultTimeoutMs)
    , m_programPath(QCoreApplication::applicationFilePath())
{
    m_ui->setupUi(this);
    m_ui->textBrowser->setDocument(new UpdateLogDocument(m_ui->textBrowser));
    connect(m_ui->textBrowser, &QTextBrowser::anchorClicked, this, &WhatsNewDlg::openLogLink);
    m_ui->textBrowser->hide();
    m_ui->progressBar->hide();
    m_ui->btn_positive->hide();
    moveToScreenCenter(false);
    connect(&m_download, &HttpDownload::fileDownloadProgress, this,
            &WhatsNewDlg::onDownloadProgress);
    connect(&m_download, &HttpDownload::downloadFailed, this, &WhatsNewDlg::showDownloadFailure);
    connect(&m_signature, &SignatureFetch::finished, this, &WhatsNewDlg::signatureFetched);
}

WhatsNewDlg::~WhatsNewDlg()
{
    for (const QPointer<UpdateModel> &check : qAsConst(m_checks)) {
        if (check)
            check->cancel();
    }
}

void WhatsNewDlg::checkUpdate(const QString &url, bool manual)
{
    if (!SelfUpdate::possible(QFileInfo(m_programPath).absolutePath())) {
        // Asking would only offer a package this copy cannot install; the
        // automatic check stays silent, a manual one says why.
        m_ui->label->setText(tr("程序所在的位置不能由它自己更新，请通过安装它的软件包管理器更新。"));
        m_ui->btn_cancel->setText(tr("关闭"));
        m_ui->btn_positive->hide();
        return;
    }
    m_url = url;
    m_checks.removeAll(QPointer<UpdateModel>());
    auto *model = new UpdateModel(nullptr); // deletes itself after its one result
    model->setTimeout(m_checkTimeoutMs);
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

void WhatsNewDlg::setPublicKey(const QByteArray &key)
{
    m_publicKey = key;
}

QByteArray WhatsNewDlg::publicKey() const
{
    return m_publicKey;
}

void WhatsNewDlg::setCheckTimeout(int ms)
{
    m_checkTimeoutMs = ms;
}

bool WhatsNewDlg::lastCheckFailed() const
{
    return m_lastCheckFailed;
}

void WhatsNewDlg::onSuccess(UpdateData data)
{
    if (data.hasUpdate && !isWebUrl(QUrl(data.url))) {
        // Neither the browser nor the downloader is given anything but a
        // web address; an answer pointing elsewhere is not an update.
        onFailed(-1, tr("更新地址无效"));
        return;
    }
    if (data.hasUpdate && !data.goWeb && !isSecureWebUrl(QUrl(data.url))) {
        onFailed(-1, tr("安装包地址不安全（只接受 https）"));
        return;
    }
    if (data.hasUpdate && data.latestVerCode <= m_verCode) {
        // Going back to an older version is never an update, whoever says
        // so: an older release may have the faults the newer one mended.
        onFailed(-1, tr("服务器提供的版本（%1）不比当前版本（%2）新，不予更新")
                         .arg(data.latestVerCode)
                         .arg(m_verCode));
        return;
    }
    m_lastCheckFailed = false;
    m_data = data;
    if (m_data.hasUpdate) {
        m_ui->label->setText(tr("发现新版本 v") + shortened(m_data.latestVer, kLongestShortText));
        // The one text that may format itself; its document loads nothing.
        m_ui->textBrowser->setText(shortened(m_data.updateLog, kLongestLog));
        m_ui->textBrowser->show();
        m_ui->btn_positive->show();
        setMode(m_data.goWeb ? OpenWeb : Download);
        moveToScreenCenter(true);
        if (isHidden()) {
            const QPointer<WhatsNewDlg> guard(this);
            exec();
            if (!guard)
                return;
        }
    } else {
        m_ui->label->setText(tr("已是最新版"));
        m_ui->btn_cancel->setText(tr("关闭"));
    }
    if (isHidden())
        reject();
}

void WhatsNewDlg::onFailed(int code, QString message)
{
    if (message.isEmpty())
        message = tr("服务器错误");
    m_lastCheckFailed = true;
    // The service's own failure codes help its maker and stay; a transport
    // failure (no answer, an HTTP status, the client's own -1) is told as
    // a sentence, and a raw number would only puzzle the reader.
    const bool transport = code == 0 || code == -1 || (code >= 100 && code <= 599);
    QString text = shortened(message, kLongestShortText);
    if (!transport)
        text += QLatin1Char('(') + QString::number(code) + QLatin1Char(')');
    m_ui->label->setText(text);
    if (code < 1001)
        m_ui->textBrowser->setPlainText(text);
    setMode(Check);
    m_ui->btn_positive->show();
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
        m_ui->label->setText(tr("正在下载..."));
        m_ui->progressBar->show();
        m_ui->btn_positive->hide();
        m_download.setExpectedSize(m_data.size);
        m_download.startDownLoad(m_data.url, getDownloadPath());
        break;
    case Check:
        m_ui->label->setText(tr("正在检查更新..."));
        checkUpdate(m_url, false);
        m_ui->btn_positive->hide();
        break;
    case Install:
        m_ui->label->setText(tr("开始安装..."));
        if (!InstallLauncher::start(getDownloadPath(), m_programPath)) {
            // Ending the program now would leave it closed and not updated.
            m_ui->label->setText(tr("无法启动升级程序"));
            break;
        }
        QCoreApplication::exit(0);
        m_ui->btn_positive->hide();
        break;
    }
}

void WhatsNewDlg::on_btn_cancel_clicked()
{
    if (m_download.isDownload())
        m_download.stopDownLoad();
    m_signature.cancel();
    reject();
}

void WhatsNewDlg::onDownloadProgress(qlonglong cur, qlonglong total)
{
    m_ui->label->setText(tr("下载中...") + megabytes(cur) + QLatin1Char('/') + megabytes(total));
    // The bar counts in int; sizes of 2 GiB and more are shown in KiB.
    const qint64 unit = total > std::numeric_limits<int>::max() ? 1024 : 1;
    m_ui->progressBar->setMaximum(int(total / unit));
    m_ui->progressBar->setValue(int(cur / unit));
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
    if (m_publicKey.isEmpty()) {
        offerInstall();
        return;
    }
    // Only the holder of the private key can have made this package; the
    // service's digest proves nothing when the service itself is not to be
    // trusted.
    m_ui->label->setText(tr("正在校验签名..."));
    m_signature.start(QUrl(m_data.url + QStringLiteral(".sig")));
}

void WhatsNewDlg::signatureFetched(SignatureFetch::Outcome outcome, const QByteArray &signature,
                                   const QString &message)
{
    const QString path = getDownloadPath();
    switch (outcome) {
    case SignatureFetch::Failed:
        // The package may be fine; downloading again finds it complete and
        // asks for the signature again.
        showDownloadFailure(tr("无法获取安装包签名：%1").arg(shortened(message, kLongestShortText)));
        return;
    case SignatureFetch::Missing:
        QFile::remove(path);
        showFailure(tr("安装包没有签名，已删除"));
        return;
    case SignatureFetch::Fetched:
        break;
    }
    qint64 signedVersion = 0;
    const PackageSignature::Result result =
        PackageSignature::verify(m_publicKey, signature, m_appId, m_data.latestVerCode, path, &signedVersion);
    if (result == PackageSignature::Valid) {
        offerInstall();
        return;
    }
    QFile::remove(path);
    switch (result) {
    case PackageSignature::WrongProgram:
        showFailure(tr("安装包的签名属于另一个程序，已删除"));
        break;
    case PackageSignature::WrongVersion:
        showFailure(tr("安装包签名的版本（%1）与服务器公布的版本（%2）不符，已删除")
                        .arg(signedVersion)
                        .arg(m_data.latestVerCode));
        break;
    case PackageSignature::WrongPackage:
        showFailure(tr("安装包与签名不符，已删除"));
        break;
    default:
        showFailure(PackageSignature::isPublicKey(m_publicKey) ? tr("安装包签名无效，已删除")
                                                               : tr("更新公钥无效，无法校验安装包，已删除"));
        break;
    }
}

void WhatsNewDlg::offerInstall()
{
    // Without a key built in nothing vouches for the package but the
    // service's digest, and the user is told so.
    m_ui->label->setText(m_publicKey.isEmpty() ? tr("下载完成。此更新未签名") : tr("下载完成"));
    setMode(Install);
    m_ui->btn_positive->show();
}

void WhatsNewDlg::showDownloadFailure(const QString &text)
{
    // Downloading again resumes from what is on disk.
    m_ui->label->setText(text);
    setMode(Download);
    m_ui->btn_positive->show();
}

void WhatsNewDlg::openLogLink(const QUrl &url)
{
    // The log's links go to the web browser, and only web links: the text
    // comes from the network.
    if (isWebUrl(url))
        QDesktopServices::openUrl(url);
}

void WhatsNewDlg::setMode(Mode mode)
{
    m_mode = mode;
    for (const ModeText &entry : modeTexts) {
        if (entry.mode == mode)
            m_ui->btn_positive->setText(tr(entry.text));
    }
}

void WhatsNewDlg::showFailure(const QString &text)
{
    m_ui->label->setText(text);
    setMode(Check);
    m_ui->btn_positive->show();
}
