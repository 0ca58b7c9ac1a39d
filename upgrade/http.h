#ifndef HTTP_H
#define HTTP_H

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QString>

class QNetworkAccessManager;
class QNetworkReply;
class QUrl;

// Client of the maker's JSON service. A subclass builds the request and
// receives exactly one of the three results per request.
class Http : public QObject
{
    Q_OBJECT

public:
    explicit Http(QObject *parent = nullptr);
    ~Http() override;

    void initHttp();
    void postJson(const QString &url, const QByteArray &body);
    void post(const QString &url, const QByteArray &body);
    void get(const QString &url);

    // Longest wait for a whole answer; a request that takes longer ends
    // with onError(0, "服务器未响应").
    static constexpr int defaultTimeoutMs = 60000;
    // Longest answer read; a longer one ends with onError(-1, ...).
    static constexpr qint64 largestAnswer = 1 << 20;
    void setTimeout(int ms);

    virtual void onSuccess(QJsonValue data) = 0;
    virtual void onFailed(int code, QString message) = 0;
    virtual void onError(int code, QString message) = 0;

protected:
    // Aborts every request still in flight; each still reports its result.
    void abortRequests();

private:
    void replyFinished(QNetworkReply *reply);
    bool refuseInsecure(const QUrl &url);
    void watch(QNetworkReply *reply);
    void judge(QNetworkReply *reply);

    QNetworkAccessManager *m_manager = nullptr;
    int m_timeoutMs = defaultTimeoutMs;
};

const char *getErrValue(int code);
QString getUrl(const char *base, const char *path);

#endif
