#include "httpdownload.h"

#include "tlstrust.h"
#include "weburl.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QtDebug>

namespace {

QNetworkRequest webRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    TlsTrust::apply(request);
    return request;
}

}

HttpDownload::HttpDownload(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    m_retryTimer.setSingleShot(true);
    connect(&m_retryTimer, &QTimer::timeout, this, &HttpDownload::requestRange);
}

HttpDownload::~HttpDownload()
{
    m_retryTimer.stop();
    // A probe waiting in its local loop returns into a destroyed object; it
    // notices through its guard and does nothing more.
    if (m_probeLoop)
        m_probeLoop->quit();
    dropReply();
}

void HttpDownload::startDownLoad(const QString &url, const QString &filePathName)
{
    m_url = url;
    if (m_url.isEmpty())
        return;
    if (!m_inProgress) {
        const QUrl source(m_url);
        if (!isWebUrl(source)) {
            qDebug() << "refusing to download from" << m_url;
            return;
        }
        qDebug() << "filePathName = " << filePathName;
        m_filePathName = filePathName;
        ++m_run;
        m_reply = m_manager->head(webRequest(source));
        m_probed = false;
        m_failures = 0;
        m_headHops = 0;
        getCurrentFileSize();
        connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onfinishedRequest);
    }
    m_inProgress = true;
}

void HttpDownload::stopDownLoad()
{
    m_retryTimer.stop();
    ++m_run;
    dropReply();
    if (m_probeLoop)
        m_probeLoop->quit();
    m_file.close();
    getCurrentFileSize();
    m_inProgress = false;
}

bool HttpDownload::isDownload() const
{
    return m_inProgress;
}

void HttpDownload::getCurrentFileSize()
{
    const QFileInfo info(m_filePathName);
    m_currentSize = !m_filePathName.isEmpty() && info.exists() ? info.size() : 0;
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

void HttpDownload::onfinishedRequest()
{
    if (!m_reply || sender() != m_reply)
        return;
    if (!m_probed) {
        if (followHeadRedirection())
            return;
        bool ok = false;
        const int length = m_reply->rawHeader("Content-Length").trimmed().toInt(&ok);
        m_fileSize = ok && length >= 0 ? length : 0;
        qDebug() << "m_fileSize = " << m_fileSize;
        dropReply();
        if (m_currentSize == m_fileSize) {
            qDebug() << "文件已经存在!";
            const QPointer<HttpDownload> self(this);
            emit fileDownloadProgress(m_fileSize, m_fileSize);
            if (self)
                stopDownLoad();
            return;
        }
        probe();
        return;
    }
    // A ranged attempt ended before the file was complete: resume from what
    // is on disk after a pause, so that a dead network is not hammered.
    dropReply();
    m_file.close();
    m_retryTimer.start(retryDelayMs(m_failures++));
}

bool HttpDownload::followHeadRedirection()
{
    // The length of a redirection page is not the length of the file: ask
    // the place the redirection names, as the data requests will.
    constexpr int maxHops = 5;
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status < 300 || status > 399 || m_headHops >= maxHops)
        return false;
    const QUrl target = m_reply->url().resolved(
        m_reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl());
    if (!isWebUrl(target))
        return false;
    ++m_headHops;
    dropReply();
    m_reply = m_manager->head(webRequest(target));
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onfinishedRequest);
    return true;
}

void HttpDownload::probe()
{
    QNetworkReply *const probeReply = m_manager->get(webRequest(QUrl(m_url)));
    m_reply = probeReply;
    const quint64 run = m_run;

    // Status and redirection target come with the headers; the body (the
    // whole package) is not needed, so the wait ends there.
    QEventLoop loop;
    connect(probeReply, &QNetworkReply::metaDataChanged, &loop, &QEventLoop::quit);
    connect(probeReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    const QPointer<HttpDownload> self(this);
    m_probeLoop = &loop;
    loop.exec();
    if (!self)
        return;
    m_probeLoop = nullptr;
    if (run != m_run || m_reply != probeReply)
        return;

    m_statusCode = probeReply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QUrl target = probeReply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    qDebug() << "statusCode=" << m_statusCode;
    m_probed = true;
    dropReply();

    if (m_statusCode == 302) {
        m_rangeUrl = QUrl(m_url).resolved(target);
        if (!isWebUrl(m_rangeUrl)) {
            qDebug() << "refusing redirection to" << m_rangeUrl;
            return;
        }
    } else if (m_statusCode == 200) {
        m_rangeUrl = QUrl(m_url);
    } else {
        return;
    }
    requestRange();
}

void HttpDownload::requestRange()
{
    if (!m_inProgress || m_reply)
        return;
    getCurrentFileSize();
    if (m_currentSize > m_fileSize)
        restartFromZero();
    QNetworkRequest request = webRequest(m_rangeUrl);
    request.setRawHeader("Range",
                         QStringLiteral("bytes=%1-%2").arg(m_currentSize).arg(m_fileSize).toLatin1());
    m_reply = m_manager->get(request);
    m_replyStatusChecked = false;
    m_replyUsable = false;
    connect(m_reply, &QNetworkReply::finished, this, &HttpDownload::onfinishedRequest);
    connect(m_reply, &QNetworkReply::readyRead, this, &HttpDownload::onReadyRead);
    connect(m_reply, &QNetworkReply::errorOccurred, this,
            &HttpDownload::onError);
}

void HttpDownload::onReadyRead()
{
    if (!m_reply)
        return;
    if (!m_replyStatusChecked) {
        m_replyStatusChecked = true;
        const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        m_replyUsable = status == 200 || status == 206;
        if (status == 200 && m_currentSize > 0) {
            // The server ignored the range and sends the whole file.
            qDebug() << "range ignored, starting over";
            restartFromZero();
        }
    }
    if (!m_replyUsable) {
        // An error page is no part of the package.
        m_reply->readAll();
        return;
    }
    if (!m_file.isOpen()) {
        m_file.setFileName(m_filePathName);
        if (!openTarget(QIODevice::WriteOnly | QIODevice::Append)) {
            stopDownLoad();
            return;
        }
    }
    const QByteArray data = m_reply->readAll();
    if (m_file.write(data) != data.size() || !m_file.flush()) {
        qDebug() << "cannot write" << m_filePathName << ":" << m_file.errorString();
        stopDownLoad();
        return;
    }
    if (!data.isEmpty())
        m_failures = 0;
    m_writtenSize = m_file.size();
    if (m_writtenSize > m_fileSize) {
        // An over-long file is never complete; fetch it again from the start.
        qDebug() << "file grew past" << m_fileSize << "bytes, starting over";
        restartFromZero();
        m_reply->abort();
        return;
    }
    const QPointer<HttpDownload> self(this);
    emit fileDownloadProgress(m_writtenSize, m_fileSize);
    if (self && m_inProgress && m_writtenSize == m_fileSize) {
        qDebug() << "download finished!";
        stopDownLoad();
    }
}

void HttpDownload::onError(QNetworkReply::NetworkError)
{
    if (m_reply)
        qDebug() << "error:" << m_reply->errorString();
}

void HttpDownload::dropReply()
{
    if (!m_reply)
        return;
    QNetworkReply *const reply = m_reply;
    m_reply = nullptr;
    reply->disconnect(this);
    reply->abort();
    reply->deleteLater();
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
    m_writtenSize = 0;
}
