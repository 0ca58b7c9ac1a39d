#include "updateflow.h"

#include "buildsettings.h"
#include "http.h"
#include "installlauncher.h"
#include "packagefile.h"
#include "packagesignature.h"
#include "selfupdate.h"
#include "updatemodel.h"
#include "weburl.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

namespace {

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

} // namespace

UpdateFlow::UpdateFlow(const QString &appId, int verCode, const QString &devId, QObject *parent)
    : QObject(parent)
    , m_appId(appId)
    , m_verCode(verCode)
    , m_devId(devId)
    , m_publicKey(READER_UPDATE_PUBLIC_KEY)
    , m_checkTimeoutMs(Http::defaultTimeoutMs)
    , m_programPath(QCoreApplication::applicationFilePath())
{
    connect(&m_download, &HttpDownload::fileDownloadProgress, this, &UpdateFlow::downloadProgressed);
    connect(&m_download, &HttpDownload::downloadFailed, this, &UpdateFlow::downloadFailed);
    connect(&m_signature, &SignatureFetch::finished, this, &UpdateFlow::signatureFetched);
}

UpdateFlow::~UpdateFlow()
{
    for (const QPointer<UpdateModel> &check : qAsConst(m_checks)) {
        if (check)
            check->cancel();
    }
}

void UpdateFlow::check(const QString &url, bool manual)
{
    if (!SelfUpdate::possible(QFileInfo(m_programPath).absolutePath())) {
        // Asking would only offer a package this copy cannot install; the
        // automatic check stays silent, a manual one says why.
        emit status(tr("程序所在的位置不能由它自己更新，请通过安装它的软件包管理器更新。"));
        emit withdrawn();
        emit settled();
        return;
    }
    m_url = url;
    m_checks.removeAll(QPointer<UpdateModel>());
    auto *model = new UpdateModel(nullptr); // deletes itself after its one result
    model->setTimeout(m_checkTimeoutMs);
    m_checks.append(model);
    model->check(url, this, m_appId, m_verCode, m_devId, manual);
}

void UpdateFlow::proceed()
{
    switch (m_mode) {
    case OpenWeb:
        QDesktopServices::openUrl(QUrl(m_data.url));
        emit finished();
        break;
    case Download:
        emit status(tr("正在下载..."));
        emit downloadStarted();
        emit withdrawn();
        m_download.setExpectedSize(m_data.size);
        m_download.startDownLoad(m_data.url, downloadPath());
        break;
    case Check:
        emit status(tr("正在检查更新..."));
        check(m_url, false);
        emit withdrawn();
        break;
    case Install:
        emit status(tr("开始安装..."));
        if (!InstallLauncher::start(downloadPath(), m_programPath)) {
            // Ending the program now would leave it closed and not updated.
            emit status(tr("无法启动升级程序"));
            break;
        }
        QCoreApplication::exit(0);
        emit withdrawn();
        break;
    }
}

void UpdateFlow::cancel()
{
    if (m_download.isDownload())
        m_download.stopDownLoad();
    m_signature.cancel();
}

UpdateFlow::Mode UpdateFlow::mode() const
{
    return m_mode;
}

bool UpdateFlow::isForceUpdate() const
{
    return m_data.hasUpdate && m_data.force;
}

bool UpdateFlow::lastCheckFailed() const
{
    return m_lastCheckFailed;
}

QString UpdateFlow::downloadPath() const
{
    const QString dir = QCoreApplication::applicationDirPath() + QDir::separator() + QStringLiteral("update")
        + QDir::separator();
    QDir().mkpath(dir);
    return dir + PackageFile::fileName(m_data.url, m_data.latestVer);
}

void UpdateFlow::setProgramPath(const QString &path)
{
    m_programPath = path;
}

QString UpdateFlow::programPath() const
{
    return m_programPath;
}

void UpdateFlow::setPublicKey(const QByteArray &key)
{
    m_publicKey = key;
}

QByteArray UpdateFlow::publicKey() const
{
    return m_publicKey;
}

void UpdateFlow::setCheckTimeout(int ms)
{
    m_checkTimeoutMs = ms;
}

void UpdateFlow::onSuccess(UpdateData data)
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
    if (!m_data.hasUpdate) {
        emit status(tr("已是最新版"));
        emit settled();
        return;
    }
    emit status(tr("发现新版本 v") + shortened(m_data.latestVer, kLongestShortText));
    setMode(m_data.goWeb ? OpenWeb : Download);
    // Last: an automatic check's dialog shows itself here, and may be gone
    // with this flow when it returns.
    emit updateFound(shortened(m_data.updateLog, kLongestLog));
}

void UpdateFlow::onFailed(int code, QString message)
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
    emit status(text);
    setMode(Check);
    emit checkFailed(code < 1001 ? text : QString());
}

void UpdateFlow::setMode(Mode mode)
{
    m_mode = mode;
    emit offered(mode);
}

void UpdateFlow::fail(const QString &text)
{
    emit status(text);
    setMode(Check);
}

void UpdateFlow::downloadProgressed(qlonglong received, qlonglong total)
{
    emit status(tr("下载中...") + megabytes(received) + QLatin1Char('/') + megabytes(total));
    emit downloadProgress(received, total);
    if (received == total)
        packageComplete();
}

void UpdateFlow::packageComplete()
{
    const QString path = downloadPath();
    if (!PackageFile::matches(path, m_data.md5, m_data.size)) {
        // A package that is not the one the service described is never
        // offered for installation.
        QFile::remove(path);
        fail(tr("安装包校验失败，已删除"));
        return;
    }
    if (m_publicKey.isEmpty()) {
        offerInstall();
        return;
    }
    // Only the holder of the private key can have made this package; the
    // service's digest proves nothing when the service itself is not to be
    // trusted.
    emit status(tr("正在校验签名..."));
    m_signature.start(QUrl(m_data.url + QStringLiteral(".sig")));
}

void UpdateFlow::signatureFetched(SignatureFetch::Outcome outcome, const QByteArray &signature,
                                  const QString &message)
{
    const QString path = downloadPath();
    switch (outcome) {
    case SignatureFetch::Failed:
        // The package may be fine; downloading again finds it complete and
        // asks for the signature again.
        downloadFailed(tr("无法获取安装包签名：%1").arg(shortened(message, kLongestShortText)));
        return;
    case SignatureFetch::Missing:
        QFile::remove(path);
        fail(tr("安装包没有签名，已删除"));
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
        fail(tr("安装包的签名属于另一个程序，已删除"));
        break;
    case PackageSignature::WrongVersion:
        fail(tr("安装包签名的版本（%1）与服务器公布的版本（%2）不符，已删除")
                 .arg(signedVersion)
                 .arg(m_data.latestVerCode));
        break;
    case PackageSignature::WrongPackage:
        fail(tr("安装包与签名不符，已删除"));
        break;
    default:
        fail(PackageSignature::isPublicKey(m_publicKey) ? tr("安装包签名无效，已删除")
                                                        : tr("更新公钥无效，无法校验安装包，已删除"));
        break;
    }
}

void UpdateFlow::offerInstall()
{
    // Without a key built in nothing vouches for the package but the
    // service's digest, and the user is told so.
    emit status(m_publicKey.isEmpty() ? tr("下载完成。此更新未签名") : tr("下载完成"));
    setMode(Install);
}

void UpdateFlow::downloadFailed(const QString &text)
{
    // Downloading again resumes from what is on disk.
    emit status(text);
    setMode(Download);
}
