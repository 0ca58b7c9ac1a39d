#include "http.h"

#include "tlstrust.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

constexpr const char *errs[] = {
    "成功",
    "错误",
    "没网",
    "服务器未响应",
};

QNetworkRequest encryptedRequest(const QString &url)
{
    QNetworkRequest request(QUrl(url, QUrl::TolerantMode));
    TlsTrust::apply(request);
    return request;
}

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
    connect(m_manager, SIGNAL(finished(QNetworkReply*)), this, SLOT(replyFinished(QNetworkReply*)));
}

void Http::postJson(const QString &url, const QByteArray &body)
{
    initHttp();
    QNetworkRequest request = encryptedRequest(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    m_manager->post(request, body);
}

void Http::post(const QString &url, const QByteArray &body)
{
    initHttp();
    m_manager->post(encryptedRequest(url), body);
}

void Http::get(const QString &url)
{
    initHttp();
    m_manager->get(encryptedRequest(url));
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
    const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll(), &parseError);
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
