#include "http.h"

#include "replytimeout.h"
#include "weburl.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

namespace {

constexpr const char *errs[] = {
    "成功",
    "错误",
    "没网",
    "服务器未响应",
};

QUrl serviceUrl(const QString &url)
{
    return QUrl(url, QUrl::TolerantMode);
}

// Set on a reply that was ended for bringing more than an answer can be.
const char *const kTooLarge = "updaterAnswerTooLarge";

}

Http::Http(QObject *parent)
    : QObject(parent)
{
}

Http::~Http()
{
    // Replies torn down with the manager must not reach the result
    // operations of a subclass that is already gone.
    if (m_manager)
        m_manager->disconnect(this);
    delete m_manager;
}

void Http::initHttp()
{
    if (m_manager)
        return;
    m_manager = new QNetworkAccessManager(this);
    // The service answers itself; a redirect is an error (Qt 6 would follow it).
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    connect(m_manager, &QNetworkAccessManager::finished, this, &Http::replyFinished);
}

void Http::postJson(const QString &url, const QByteArray &body)
{
    initHttp();
    if (refuseInsecure(serviceUrl(url)))
        return;
    QNetworkRequest request = updaterRequest(serviceUrl(url));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    watch(m_manager->post(request, body));
}

void Http::post(const QString &url, const QByteArray &body)
{
    initHttp();
    if (refuseInsecure(serviceUrl(url)))
        return;
    watch(m_manager->post(updaterRequest(serviceUrl(url)), body));
}

void Http::get(const QString &url)
{
    initHttp();
    if (refuseInsecure(serviceUrl(url)))
        return;
    watch(m_manager->get(updaterRequest(serviceUrl(url))));
}

void Http::setTimeout(int ms)
{
    m_timeoutMs = ms;
}

bool Http::refuseInsecure(const QUrl &url)
{
    if (isSecureWebUrl(url))
        return false;
    // Reported later, as every result is: a subclass may delete itself in
    // its result operation and the caller is still inside the request call.
    const QString message = tr("更新服务地址不安全（只接受 https）：%1").arg(url.toDisplayString());
    QTimer::singleShot(0, this, [this, message] { onError(-1, message); });
    return true;
}

void Http::watch(QNetworkReply *reply)
{
    ReplyTimeout::watch(reply, m_timeoutMs, ReplyTimeout::Deadline);
    // The answer is read no further than the bound: what a service sends
    // beyond it would only be held in memory and parsed for nothing.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply](qint64 received, qint64 total) {
        if (received > largestAnswer || total > largestAnswer) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    });
}

void Http::abortRequests()
{
    if (!m_manager)
        return;
    const auto replies = m_manager->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

void Http::replyFinished(QNetworkReply *reply)
{
    judge(reply);
    reply->deleteLater();
}

void Http::judge(QNetworkReply *reply)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ReplyTimeout::expired(reply)) {
        onError(0, QString::fromUtf8(getErrValue(3)));
        return;
    }
    if (reply->property(kTooLarge).toBool()) {
        onError(-1, tr("更新服务器的回答过大（超过 %1 字节）").arg(largestAnswer));
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        onError(status, reply->errorString());
        return;
    }
    if (status != 200) {
        onError(-1, QStringLiteral("response err:") + QString::number(status) + QLatin1Char('-')
                        + reply->errorString());
        return;
    }
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(reply->read(largestAnswer + 1), &parseError);
    const QJsonObject envelope = doc.object();
    if (parseError.error != QJsonParseError::NoError || !doc.isObject()
        || !envelope.contains(QLatin1String("code")) || !envelope.contains(QLatin1String("message"))
        || !envelope.contains(QLatin1String("data"))) {
        onError(-1, QStringLiteral("server response data format error"));
        return;
    }
    const int code = envelope.value(QLatin1String("code")).toInt();
    if (code != 0)
        onFailed(code, envelope.value(QLatin1String("message")).toString());
    else
        onSuccess(envelope.value(QLatin1String("data")));
}

const char *getErrValue(int code)
{
    constexpr int count = int(sizeof(errs) / sizeof(errs[0]));
    return code >= 0 && code < count ? errs[code] : "";
}

QString getUrl(const char *base, const char *path)
{
    return QString::fromUtf8(base) + QString::fromUtf8(path);
}
