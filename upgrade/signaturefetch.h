#ifndef SIGNATUREFETCH_H
#define SIGNATUREFETCH_H

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches the detached signature published beside a package under the
// rules the package itself is fetched by: verified TLS (plain http only to
// this machine), at most five redirections and none to an insecure
// address, a time-out, and a few kilobytes at most.
class SignatureFetch : public QObject
{
    Q_OBJECT

public:
    enum Outcome { Fetched, Missing, Failed };
    Q_ENUM(Outcome)

    static constexpr int defaultTimeoutMs = 30000;

    explicit SignatureFetch(QObject *parent = nullptr);
    ~SignatureFetch() override;

    void start(const QUrl &url);
    void cancel();
    bool isRunning() const;
    void setTimeout(int ms);

signals:
    // Missing: the server has no such file (404 or 410). Failed: no answer
    // that says either way; `message` tells why.
    void finished(SignatureFetch::Outcome outcome, const QByteArray &signature, const QString &message);

private:
    void request(const QUrl &url);
    void onFinished();
    void onReadyRead();
    void finish(Outcome outcome, const QByteArray &signature, const QString &message);
    void dropReply();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    QByteArray m_body;
    int m_redirections = 0;
    int m_timeoutMs = defaultTimeoutMs;
};

#endif
