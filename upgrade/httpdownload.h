#ifndef HTTPDOWNLOAD_H
#define HTTPDOWNLOAD_H

#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <functional>

class QNetworkAccessManager;

// Fetches one file into a local path and resumes it: bytes already in the
// file stay and only the rest is asked for with a Range header. Attempts
// repeat, with a growing pause, until the file is complete, the download is
// stopped, or it cannot go on; then downloadFailed() says why.
//
// Every download is bounded: an attempt that brings less than the minimum
// rate over a window is ended; attempts in a row that leave no more bytes
// on disk than there were before (a server that ignores Range and breaks
// off each time starts the file over and gets no further) end the
// download, and so do too many attempts in all or too long a time in all.
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    // No byte for this long ends a request.
    static constexpr int defaultStallTimeoutMs = 30000;
    // Data requests in a row that leave the file no longer than it ever was
    // before the download gives up.
    static constexpr int defaultMaxFruitlessAttempts = 8;
    // Data requests in all, and time in all, for one download.
    static constexpr int defaultMaxAttempts = 20;
    static constexpr qint64 defaultOverallLimitMs = 60 * 60 * 1000;
    // Less than this over a window as long as the stall limit ends an attempt.
    static constexpr int defaultMinimumBytesPerSecond = 1024;
    // Milliseconds on a clock that only goes forward.
    using Clock = std::function<qint64()>;

    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    void startDownLoad(const QString &url, const QString &filePathName);
    void stopDownLoad();
    bool isDownload() const;
    void getCurrentFileSize();

    // The size the update service announced (0: not known); a larger file
    // is refused before and while it is fetched.
    void setExpectedSize(qint64 size);
    // The longest wait for an answer to the length and the address, and
    // the window over which an attempt's rate is measured.
    void setStallTimeout(int ms);
    void setMaxFruitlessAttempts(int attempts);
    void setMaxAttempts(int attempts);
    void setOverallLimit(qint64 ms);
    void setMinimumRate(int bytesPerSecond);
    // The clock the rate, the pauses and the overall limit are measured by.
    void setClock(Clock clock);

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
    void onTick();
    void checkRate(qint64 now);

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    State m_state = State::Idle;
    qint64 m_fileSize = 0;
    qint64 m_currentSize = 0;
    qint64 m_expectedSize = 0;
    QString m_filePathName;
    QString m_url;
    QUrl m_probeUrl;
    QUrl m_rangeUrl;
    int m_failures = 0;
    int m_attempts = 0;
    qint64 m_bestSize = 0; // most bytes on disk at the end of any attempt
    qint64 m_startedAt = 0;
    qint64 m_retryAt = 0;
    qint64 m_windowStart = 0;
    qint64 m_windowBytes = 0;
    bool m_attemptTooSlow = false;
    qint64 m_slowAttemptBytes = 0;
    int m_maxAttempts = defaultMaxAttempts;
    qint64 m_overallLimitMs = defaultOverallLimitMs;
    int m_minimumBytesPerSecond = defaultMinimumBytesPerSecond;
    Clock m_clock;
    int m_redirections = 0;
    int m_stallTimeoutMs = defaultStallTimeoutMs;
    int m_maxFruitlessAttempts = defaultMaxFruitlessAttempts;
    QString m_lastAttemptFailure;
    quint64 m_run = 0;
    QFile m_file;
    QTimer m_tick;
};

#endif
