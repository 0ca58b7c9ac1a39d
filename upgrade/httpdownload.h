#ifndef HTTPDOWNLOAD_H
#define HTTPDOWNLOAD_H

#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QNetworkAccessManager;

// Fetches one file into a local path and resumes it: bytes already in the
// file stay and only the rest is asked for with a Range header. Attempts
// repeat, with a growing pause, until the file is complete, the download is
// stopped, or it cannot go on; then downloadFailed() says why.
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    // No byte for this long ends a request.
    static constexpr int defaultStallTimeoutMs = 30000;
    // Data requests in a row that bring nothing before the download gives up.
    static constexpr int defaultMaxFruitlessAttempts = 8;

    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    void startDownLoad(const QString &url, const QString &filePathName);
    void stopDownLoad();
    bool isDownload() const;
    void getCurrentFileSize();

    // The size the update service announced (0: not known); a larger file
    // is refused before and while it is fetched.
    void setExpectedSize(qint64 size);
    void setStallTimeout(int ms);
    void setMaxFruitlessAttempts(int attempts);

    static QString getFileMD5(const QString &path);
    // Pause before the attempt that follows `failures` fruitless ones.
    static int retryDelayMs(int failures);

signals:
    void fileDownloadProgress(qint64 cur, qint64 total);
    // The download has ended without the file; it may be started again.
    void downloadFailed(const QString &message);

private slots:
    void onfinishedRequest();
    void onReadyRead();
    void onError(QNetworkReply::NetworkError error);

private:
    enum class State {
        Idle,       // not started, stopped, complete or failed
        Sizing,     // HEAD requests for the length, following redirections
        Probing,    // a GET waits for its headers to learn where the data lives
        Requesting, // a ranged GET is out, its status not seen yet
        Receiving,  // the ranged GET answered 200 or 206: its bytes go to the file
        Discarding, // the ranged GET answered otherwise: its bytes are dropped
        Pausing     // between attempts, until the retry timer fires
    };
    static bool isTransition(State from, State to);
    void moveTo(State next);

    void sendHead(const QUrl &url);
    void headFinished();
    void probe();
    void sendProbe(const QUrl &url);
    void probeAnswered();
    void requestRange();
    void rangeFinished();
    bool checkReplyLength();
    QString replyFailure(const QNetworkReply *reply) const;
    void fail(const QString &message);
    void failOversize();
    bool takeRedirection(QNetworkReply *reply, QUrl *target);
    void dropReply();
    QNetworkReply *watched(QNetworkReply *reply) const;
    bool openTarget(QIODevice::OpenMode mode);
    void restartFromZero();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    State m_state = State::Idle;
    int m_fileSize = 0;
    qint64 m_currentSize = 0;
    qint64 m_expectedSize = 0;
    QString m_filePathName;
    QString m_url;
    QUrl m_probeUrl;
    QUrl m_rangeUrl;
    int m_failures = 0;
    int m_redirections = 0;
    int m_stallTimeoutMs = defaultStallTimeoutMs;
    int m_maxFruitlessAttempts = defaultMaxFruitlessAttempts;
    QString m_lastAttemptFailure;
    quint64 m_run = 0;
    QFile m_file;
    QTimer m_retryTimer;
};

#endif
