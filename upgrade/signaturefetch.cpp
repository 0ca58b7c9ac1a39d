/*
 * Downloads a small signature file over https with manual redirection handling, a deadline and a
 * size cap. start() resets the redirection count and reports an insecure address as a deferred
 * failure. request() sends the GET and sets the deadline, and onReadyRead() gathers the body and
 * caps its size. onFinished() sorts the end into time-out, redirection, Missing, Failed or
 * Fetched. dropReply() runs before each start and inside finish(), so only one reply is followed
 * at a time.
 */
#include "signaturefetch.h"

#include "replytimeout.h"
#include "weburl.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

// A signature is 64 bytes, or 88 characters of base64.
constexpr int largestSignatureFile = 4096;

}

SignatureFetch::SignatureFetch(QObject *parent)
    : QObject(parent)
    , m_manager(new QNetworkAccessManager(this))
{
    // A redirect is no signature: Qt 6 would follow it by itself.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

SignatureFetch::~SignatureFetch()
{
    dropReply();
}

void SignatureFetch::start(const QUrl &url)
{
    dropReply();
    m_redirections = 0;
    if (!isSecureWebUrl(url)) {
        const QString message = tr("签名地址不安全（只接受 https）：%1").arg(url.toDisplayString());
        // Deferred through the event loop, so a caller that connects to finished only after
        // start() returns still receives the failure.
        QTimer::singleShot(0, this, [this, message] { emit finished(Failed, QByteArray(), message); });
        return;
    }
    request(url);
}

void SignatureFetch::cancel()
{
    dropReply();
}

bool SignatureFetch::isRunning() const
{
    return m_reply != nullptr;
}

void SignatureFetch::setTimeout(int ms)
{
    m_timeoutMs = ms;
}

void SignatureFetch::request(const QUrl &url)
{
    m_body.clear();
    m_reply = m_manager->get(updaterRequest(url));
    // A Deadline counts from this request, so each redirection gets a fresh time limit.
    ReplyTimeout::watch(m_reply, m_timeoutMs, ReplyTimeout::Deadline);
    connect(m_reply, &QNetworkReply::readyRead, this, &SignatureFetch::onReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &SignatureFetch::onFinished);
}

void SignatureFetch::onReadyRead()
{
    m_body += m_reply->readAll();
    // Checking as bytes arrive ends an oversized answer early instead of after the whole download.
    if (m_body.size() > largestSignatureFile)
        finish(Failed, QByteArray(), tr("签名文件过大"));
}

void SignatureFetch::onFinished()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Tested first because an aborted reply otherwise looks like an ordinary network error.
    if (ReplyTimeout::expired(m_reply)) {
        finish(Failed, QByteArray(), tr("服务器没有响应"));
        return;
    }
    if (isRedirection(status)) {
        const QUrl target = redirectionTarget(m_reply);
        // The count is checked before it is raised, so the refusal sees how many redirections came
        // before this one.
        const QString refusal = redirectionRefusal(target, m_redirections);
        if (!refusal.isEmpty()) {
            finish(Failed, QByteArray(), refusal);
            return;
        }
        ++m_redirections;
        // The old reply is dropped only after its target has been read from it.
        dropReply();
        request(target);
        return;
    }
    // Only these statuses say the file is absent; everything else that is not success counts as a
    // failure.
    if (status == 404 || status == 410) {
        finish(Missing, QByteArray(), QString());
        return;
    }
    if (m_reply->error() != QNetworkReply::NoError || status != 200) {
        finish(Failed, QByteArray(),
               status >= 400 ? QStringLiteral("HTTP %1").arg(status) : m_reply->errorString());
        return;
    }
    // Picks up whatever arrived after the last readyRead.
    m_body += m_reply->readAll();
    if (m_body.size() > largestSignatureFile)
        finish(Failed, QByteArray(), tr("签名文件过大"));
    else
        finish(Fetched, m_body, QString());
}

void SignatureFetch::finish(Outcome outcome, const QByteArray &signature, const QString &message)
{
    // The reply is dropped before the signal, so a slot may start a new fetch at once.
    dropReply();
    emit finished(outcome, signature, message);
}

void SignatureFetch::dropReply()
{
    discardReply(m_reply, this);
}
