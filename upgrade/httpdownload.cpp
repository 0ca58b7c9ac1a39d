#include "httpdownload.h"

#include "replytimeout.h"
#include "weburl.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QtDebug>

namespace {

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

// How often the rate, the pause and the overall limit are looked at.
constexpr int kTickMs = 100;

qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

}

HttpDownload::HttpDownload(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // Redirects are followed by hand, each checked for https (Qt 6 would
    // otherwise follow them by itself).
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_clock = monotonicMs;
    m_tick.setInterval(kTickMs);
    connect(&m_tick, &QTimer::timeout, this, &HttpDownload::onTick);
}

HttpDownload::~HttpDownload()
{
    m_tick.stop();
    dropReply();
}

void HttpDownload::startDownLoad(const QString &url, const QString &filePathName)
{
    m_url = url;
    if (m_url.isEmpty())
        return;
    if (m_state == State::Idle) {
        const QUrl source(m_url);
        if (!isSecureWebUrl(source)) {
            qDebug() << "refusing to download from" << m_url;
            // Told later, so that the caller has finished its own steps
            // when the failure arrives.
            const QString message = tr("下载地址不安全（只接受 https）：%1").arg(m_url);
            QTimer::singleShot(0, this, [this, message] { emit downloadFailed(message); });
            return;
        }
        qDebug() << "filePathName = " << filePathName;
        m_filePathName = filePathName;
        ++m_run;
        m_failures = 0;
        m_attempts = 0;
        m_redirections = 0;
        m_lastAttemptFailure.clear();
        getCurrentFileSize();
        m_bestSize = m_currentSize;
        m_startedAt = m_clock();
        m_tick.start();
        moveTo(State::Sizing);
        sendHead(source);
    }
}

void HttpDownload::stopDownLoad()
{
    m_tick.stop();
    ++m_run;
    dropReply();
    m_file.close();
    getCurrentFileSize();
    moveTo(State::Idle);
}

bool HttpDownload::isDownload() const
{
    return m_state != State::Idle;
}

void HttpDownload::getCurrentFileSize()
{
    const QFileInfo info(m_filePathName);
    m_currentSize = !m_filePathName.isEmpty() && info.exists() ? info.size() : 0;
}

void HttpDownload::setExpectedSize(qint64 size)
{
    m_expectedSize = qMax<qint64>(size, 0);
}

void HttpDownload::setStallTimeout(int ms)
{
    m_stallTimeoutMs = ms;
}

void HttpDownload::setMaxFruitlessAttempts(int attempts)
{
    m_maxFruitlessAttempts = qMax(attempts, 1);
}

void HttpDownload::setMaxAttempts(int attempts)
{
    m_maxAttempts = qMax(attempts, 1);
}

void HttpDownload::setOverallLimit(qint64 ms)
{
    m_overallLimitMs = qMax<qint64>(ms, 1);
}

void HttpDownload::setMinimumRate(int bytesPerSecond)
{
    m_minimumBytesPerSecond = qMax(bytesPerSecond, 0);
}

void HttpDownload::setClock(Clock clock)
{
    m_clock = clock ? std::move(clock) : Clock(monotonicMs);
}

QString HttpDownload::getFileMD5(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Hashing in pieces gives the digest of the whole file without holding
    // the package in memory.
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (!hash.addData(&file))
        return QString();
    return QString::fromLatin1(hash.result().toHex().toUpper());
}

bool HttpDownload::isTransition(State from, State to)
{
    switch (to) {
    case State::Idle: // stopped, complete or failed, from anywhere
        return true;
    case State::Sizing: // started, or sent on by a redirection
        return from == State::Idle || from == State::Sizing;
    case State::Probing: // the length is known and the file not complete
        return from == State::Sizing;
    case State::Requesting: // the data's place is known, or the pause is over
        return from == State::Probing || from == State::Pausing;
    case State::Receiving: // the first bytes of an attempt tell which
    case State::Discarding:
        return from == State::Requesting;
    case State::Pausing: // an attempt ended before the file was complete
        return from == State::Requesting || from == State::Receiving || from == State::Discarding;
    }
    return false;
}

void HttpDownload::moveTo(State next)
{
    Q_ASSERT(isTransition(m_state, next));
    m_state = next;
}

int HttpDownload::retryDelayMs(int failures)
{
    constexpr int first = 1000;
    constexpr int longest = 30000;
    if (failures <= 0)
        return first;
    if (failures >= 5)
        return longest;
    return qMin(first << failures, longest);
}

void HttpDownload::sendHead(const QUrl &url)
{
    m_reply = watched(m_manager->head(updaterRequest(url)));
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onfinishedRequest);
}

void HttpDownload::onfinishedRequest()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (m_state == State::Sizing)
        headFinished();
    else
        rangeFinished();
}

void HttpDownload::headFinished()
{
    if (ReplyTimeout::expired(m_reply)) {
        fail(replyFailure(m_reply));
        return;
    }
    if (isRedirection(statusOf(m_reply))) {
        // The length of a redirection page is not the length of the file:
        // ask the place the redirection names, as the data requests will.
        QUrl target;
        if (!takeRedirection(m_reply, &target))
            return;
        moveTo(State::Sizing);
        sendHead(target);
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError) {
        // Without an answer there is no length to aim at and nothing to
        // resume against.
        fail(replyFailure(m_reply));
        return;
    }
    bool ok = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    dropReply();
    if (ok && length >= 0) {
        m_fileSize = length;
    } else if (m_expectedSize > 0) {
        // A server that does not say the length (compressing on the fly,
        // say) is asked for the length the update service announced.
        m_fileSize = m_expectedSize;
    } else {
        fail(tr("服务器没有给出安装包的大小"));
        return;
    }
    qDebug() << "m_fileSize = " << m_fileSize;
    if (m_expectedSize > 0 && m_fileSize > m_expectedSize) {
        failOversize();
        return;
    }
    if (m_currentSize == m_fileSize) {
        qDebug() << "文件已经存在!";
        const QPointer<HttpDownload> self(this);
        emit fileDownloadProgress(m_fileSize, m_fileSize);
        if (self)
            stopDownLoad();
        return;
    }
    probe();
}

void HttpDownload::probe()
{
    m_redirections = 0;
    moveTo(State::Probing);
    sendProbe(QUrl(m_url));
}

void HttpDownload::sendProbe(const QUrl &url)
{
    m_probeUrl = url;
    m_reply = watched(m_manager->get(updaterRequest(url)));
    // Status and redirection target come with the headers; the body (the
    // whole package) is not needed, so the probe ends there.
    connect(m_reply, &QNetworkReply::metaDataChanged, this, &HttpDownload::probeAnswered);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::probeAnswered);
}

void HttpDownload::probeAnswered()
{
    QNetworkReply *const probeReply = m_reply;
    if (!probeReply || sender() != probeReply || m_state != State::Probing)
        return;
    // Meta data may be announced before the status line is read.
    const bool hasStatus = probeReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    if (!hasStatus && !probeReply->isFinished())
        return;
    const int statusCode = statusOf(probeReply);
    qDebug() << "statusCode=" << statusCode;
    if (ReplyTimeout::expired(probeReply) || !hasStatus) {
        fail(replyFailure(probeReply));
        return;
    }
    if (isRedirection(statusCode)) {
        QUrl next;
        if (takeRedirection(probeReply, &next))
            sendProbe(next);
        return;
    }
    if (statusCode != 200) {
        fail(tr("下载失败（HTTP %1）").arg(statusCode));
        return;
    }
    dropReply();
    m_rangeUrl = m_probeUrl;
    requestRange();
}

void HttpDownload::requestRange()
{
    // A timer that fired after a stop, or a second request while one is
    // out, finds the download elsewhere.
    if (m_state != State::Probing && m_state != State::Pausing)
        return;
    getCurrentFileSize();
    if (m_currentSize > m_fileSize)
        restartFromZero();
    QNetworkRequest request = updaterRequest(m_rangeUrl);
    request.setRawHeader("Range",
                         QStringLiteral("bytes=%1-%2").arg(m_currentSize).arg(m_fileSize).toLatin1());
    // The attempt is watched by its rate (onTick), not by a stall limit
    // that a byte now and then would keep from ever firing.
    m_reply = m_manager->get(request);
    ++m_attempts;
    m_attemptTooSlow = false;
    m_windowStart = m_clock();
    m_windowBytes = 0;
    moveTo(State::Requesting);
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onfinishedRequest);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this,
            &HttpDownload::onError);
}

void HttpDownload::rangeFinished()
{
    // A ranged attempt ended before the file was complete: resume from what
    // is on disk after a pause, so that a dead network is not hammered.
    const int status = statusOf(m_reply);
    if (m_attemptTooSlow)
        m_lastAttemptFailure = m_slowAttemptBytes == 0 ? tr("下载超时：服务器没有响应") : tr("下载速度过慢");
    else if (ReplyTimeout::expired(m_reply) || m_reply->error() != QNetworkReply::NoError)
        m_lastAttemptFailure = replyFailure(m_reply);
    else if (status != 200 && status != 206)
        m_lastAttemptFailure = tr("下载失败（HTTP %1）").arg(status);
    else
        m_lastAttemptFailure = tr("下载中断");
    dropReply();
    m_file.close();
    // Progress is what stays on disk: bytes that a restart from zero threw
    // away again do not count.
    getCurrentFileSize();
    if (m_currentSize > m_bestSize) {
        m_bestSize = m_currentSize;
        m_failures = 0;
    } else {
        ++m_failures;
    }
    if (m_failures >= m_maxFruitlessAttempts) {
        fail(m_lastAttemptFailure);
        return;
    }
    if (m_attempts >= m_maxAttempts) {
        fail(tr("下载中断次数过多，已放弃（%1）").arg(m_lastAttemptFailure));
        return;
    }
    moveTo(State::Pausing);
    m_retryAt = m_clock() + retryDelayMs(qMax(0, m_failures - 1));
}

void HttpDownload::onTick()
{
    if (m_state == State::Idle) {
        m_tick.stop();
        return;
    }
    const qint64 now = m_clock();
    if (now - m_startedAt >= m_overallLimitMs) {
        fail(tr("下载在 %1 分钟内没有完成，已放弃").arg(qMax<qint64>(1, m_overallLimitMs / 60000)));
        return;
    }
    if (m_state == State::Pausing) {
        if (now >= m_retryAt)
            requestRange();
        return;
    }
    if (m_state == State::Requesting || m_state == State::Receiving || m_state == State::Discarding)
        checkRate(now);
}

void HttpDownload::checkRate(qint64 now)
{
    const qint64 elapsed = now - m_windowStart;
    if (elapsed < m_stallTimeoutMs)
        return;
    if (m_windowBytes * 1000 < qint64(m_minimumBytesPerSecond) * elapsed || m_windowBytes == 0) {
        qDebug() << "attempt too slow:" << m_windowBytes << "bytes in" << elapsed << "ms";
        m_attemptTooSlow = true;
        m_slowAttemptBytes = m_windowBytes;
        // Finishes the reply, which ends the attempt as any break does.
        if (m_reply)
            m_reply->abort();
        return;
    }
    m_windowStart = now;
    m_windowBytes = 0;
}

void HttpDownload::onReadyRead()
{
    if (!m_reply)
        return;
    if (m_state == State::Requesting) {
        const int status = statusOf(m_reply);
        const bool usable = status == 200 || status == 206;
        moveTo(usable ? State::Receiving : State::Discarding);
        if (status == 200 && m_currentSize > 0) {
            // The server ignored the range and sends the whole file.
            qDebug() << "range ignored, starting over";
            restartFromZero();
        }
        if (usable && !checkReplyLength())
            return;
    }
    if (m_state != State::Receiving) {
        // An error page is no part of the package.
        m_reply->readAll();
        return;
    }
    if (!m_file.isOpen()) {
        m_file.setFileName(m_filePathName);
        if (!openTarget(QIODevice::WriteOnly | QIODevice::Append)) {
            fail(tr("无法写入安装包文件：%1").arg(m_file.errorString()));
            return;
        }
    }
    const QByteArray data = m_reply->readAll();
    m_windowBytes += data.size();
    if (m_file.size() + data.size() > m_fileSize) {
        // More than the total can never become the file; fetching it again
        // would only bring the same again.
        qDebug() << "file grew past" << m_fileSize << "bytes";
        failOversize();
        return;
    }
    if (m_file.write(data) != data.size() || !m_file.flush()) {
        fail(tr("无法写入安装包文件：%1").arg(m_file.errorString()));
        return;
    }
    const qint64 writtenSize = m_file.size();
    const QPointer<HttpDownload> self(this);
    emit fileDownloadProgress(writtenSize, m_fileSize);
    if (self && m_state != State::Idle && writtenSize == m_fileSize) {
        qDebug() << "download finished!";
        stopDownLoad();
    }
}

bool HttpDownload::checkReplyLength()
{
    bool ok = false;
    const qint64 length = m_reply->rawHeader("Content-Length").trimmed().toLongLong(&ok);
    if (ok && m_currentSize + length > m_fileSize) {
        failOversize();
        return false;
    }
    return true;
}

void HttpDownload::onError(QNetworkReply::NetworkError)
{
    if (m_reply)
        qDebug() << "error:" << m_reply->errorString();
}

QString HttpDownload::replyFailure(const QNetworkReply *reply) const
{
    if (ReplyTimeout::expired(reply))
        return tr("下载超时：服务器没有响应");
    const int status = statusOf(reply);
    if (status >= 400)
        return tr("下载失败（HTTP %1）").arg(status);
    return tr("下载失败：%1").arg(reply->errorString());
}

void HttpDownload::fail(const QString &message)
{
    qDebug() << "download failed:" << message;
    stopDownLoad();
    emit downloadFailed(message);
}

void HttpDownload::failOversize()
{
    // The bytes on disk came from a server that does not keep to its own
    // length; none of them is kept.
    m_file.close();
    QFile::remove(m_filePathName);
    fail(tr("下载的数据超过安装包的大小"));
}

// One more hop, if it is allowed; otherwise the download fails with the
// reason. Either way the reply is done with.
bool HttpDownload::takeRedirection(QNetworkReply *reply, QUrl *target)
{
    const QUrl next = redirectionTarget(reply);
    const QString refusal = redirectionRefusal(next, m_redirections);
    if (!refusal.isEmpty()) {
        fail(refusal);
        return false;
    }
    ++m_redirections;
    dropReply();
    *target = next;
    return true;
}

void HttpDownload::dropReply()
{
    discardReply(m_reply, this);
}

QNetworkReply *HttpDownload::watched(QNetworkReply *reply) const
{
    ReplyTimeout::watch(reply, m_stallTimeoutMs, ReplyTimeout::Stall);
    return reply;
}

bool HttpDownload::openTarget(QIODevice::OpenMode mode)
{
    if (m_file.open(mode))
        return true;
    qDebug() << "cannot open" << m_filePathName << ":" << m_file.errorString();
    return false;
}

void HttpDownload::restartFromZero()
{
    m_file.close();
    m_file.setFileName(m_filePathName);
    if (openTarget(QIODevice::WriteOnly | QIODevice::Truncate))
        m_file.close();
    m_currentSize = 0;
}
