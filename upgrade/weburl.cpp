/*
 * Decides which addresses the updater may fetch or open, and builds requests that leave each
 * redirection to the caller. A caller follows a hop by taking redirectionTarget and asking
 * redirectionRefusal, then drops the old reply with discardReply.
 */
#include "weburl.h"

#include "tlstrust.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

bool isWebUrl(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // A host is required, so an address without an authority, such as "http:foo", is refused.
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool isSecureWebUrl(const QUrl &url)
{
    if (!isWebUrl(url))
        return false;
    return url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
        || isLoopbackHost(url.host());
}

bool isLoopbackHost(const QString &host)
{
    QString name = host.toLower();
    // A trailing dot is dropped, so "localhost." counts as "localhost".
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (name == QLatin1String("localhost"))
        return true;
    // Only a literal address counts: a name such as 127.0.0.1.example.org
    // is resolved by DNS and may point anywhere.
    QHostAddress address;
    return address.setAddress(name) && address.isLoopback();
}

bool isRedirection(int httpStatus)
{
    switch (httpStatus) {
    case 301:
    case 302:
    case 303:
    case 307:
    case 308:
        return true;
    default:
        return false;
    }
}

QUrl redirectionTarget(const QNetworkReply *reply)
{
    QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    if (target.isEmpty())
        target = QUrl::fromEncoded(reply->rawHeader("Location").trimmed());
    return target.isEmpty() ? QUrl() : reply->url().resolved(target);
}

QString redirectionRefusal(const QUrl &target, int hopsSoFar)
{
    // hopsSoFar counts the earlier hops. With a limit of 5, the hops taken at counts 0 to 4 are
    // allowed and the sixth is refused.
    if (hopsSoFar >= maxRedirections)
        return QCoreApplication::translate("WebUrl", "下载地址重定向次数过多");
    if (!isSecureWebUrl(target))
        return QCoreApplication::translate("WebUrl", "拒绝重定向到不安全的地址（只接受 https）：%1")
            .arg(target.toDisplayString());
    return QString();
}

QNetworkRequest updaterRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    TlsTrust::apply(request);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void discardReply(QNetworkReply *&reply, QObject *receiver)
{
    if (!reply)
        return;
    QNetworkReply *const gone = reply;
    reply = nullptr;
    // Disconnecting before abort keeps the finished and error signals that the abort may raise
    // from reaching the receiver.
    gone->disconnect(receiver);
    gone->abort();
    gone->deleteLater();
}
