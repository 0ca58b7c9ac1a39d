#ifndef HTTPDOWNLOAD_H
#define HTTPDOWNLOAD_H

#include <QFile>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrl>

class QEventLoop;
class QNetworkAccessManager;

// Fetches one file into a local path and resumes it: bytes already in the
// file stay and only the rest is asked for with a Range header. Attempts
// repeat, with a growing pause, until the file is complete or the download
// is stopped.
class HttpDownload : public QObject
{
    Q_OBJECT

public:
    explicit HttpDownload(QObject *parent = nullptr);
    ~HttpDownload() override;

    void startDownLoad(const QString &url, const QString &filePathName);
    void stopDownLoad();
    bool isDownload() const;
    void getCurrentFileSize();

    static QString getFileMD5(const QString &path);
    // Pause before the attempt that follows `failures` fruitless ones.
    static int retryDelayMs(int failures);

signals:
    void fileDownloadProgress(qint64 cur, qint64 total);

private slots:
    void onfinishedRequest();
    void onReadyRead();
    void onError(QNetworkReply::NetworkError error);

private:
    bool followHeadRedirection();
    void probe();
    void requestRange();
    void dropReply();
    bool openTarget(QIODevice::OpenMode mode);
    void restartFromZero();

    QNetworkAccessManager *m_manager = nullptr;
    QNetworkReply *m_reply = nullptr;
    int m_fileSize = 0;
    int m_statusCode = 0;
    qint64 m_writtenSize = 0;
    qint64 m_currentSize = 0;
    QString m_filePathName;
    QString m_url;
    QUrl m_rangeUrl;
    bool m_probed = false;
    bool m_inProgress = false;
    bool m_replyStatusChecked = false;
    bool m_replyUsable = false;
    int m_failures = 0;
    int m_headHops = 0;
    quint64 m_run = 0;
    QFile m_file;
    QTimer m_retryTimer;
    QEventLoop *m_probeLoop = nullptr;
};

#endif
