#ifndef UPDATEFLOW_H
#define UPDATEFLOW_H

#include "httpdownload.h"
#include "signaturefetch.h"
#include "updatecallback.h"
#include "updatedata.h"
#include "upgrade_global.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class UpdateModel;

// The steps of an update, without a window: asks the service, downloads
// and verifies the package, starts the updater tool. What it says and what
// it offers next comes out as signals; the dialog only shows them and
// passes on the user's answer (proceed or cancel).
class UPGRADE_EXPORT UpdateFlow : public QObject, public UpdateCallback
{
    Q_OBJECT

public:
    // What proceed() does next.
    enum Mode { Check, Download, Install, OpenWeb };
    Q_ENUM(Mode)

    UpdateFlow(const QString &appId, int verCode, const QString &devId, QObject *parent = nullptr);
    ~UpdateFlow() override;

    // Where the program's folder cannot be updated from here (an installed
    // copy, see SelfUpdate), asks nothing and says why instead.
    void check(const QString &url, bool manual);
    void proceed();
    void cancel();

    Mode mode() const;
    bool isForceUpdate() const;
    // True when the last check ended without an answer from the service.
    bool lastCheckFailed() const;
    QString downloadPath() const;

    // The program the updater tool stops before and starts after the
    // installation; this program's own executable unless set.
    void setProgramPath(const QString &path);
    QString programPath() const;
    // The key packages must be signed with (PEM or base64, see
    // PackageSignature); the build's key unless set. Empty: packages are
    // not signed and none is asked for.
    void setPublicKey(const QByteArray &key);
    QByteArray publicKey() const;
    // Longest wait for the update service's answer.
    void setCheckTimeout(int ms);

    void onSuccess(UpdateData data) override;
    void onFailed(int code, QString message) override;

signals:
    // Where the flow stands, in one line for the user.
    void status(const QString &text);
    // proceed() may be offered now, doing what mode says.
    void offered(UpdateFlow::Mode mode);
    // Nothing to offer while the flow works.
    void withdrawn();
    // Nothing more will happen but closing.
    void settled();
    // A newer version and what is new in it, shortened for the eye.
    void updateFound(const QString &log);
    // The check failed; detail is for the log pane, empty when the
    // service's own message says enough.
    void checkFailed(const QString &detail);
    void downloadStarted();
    void downloadProgress(qint64 received, qint64 total);
    // The flow's work is done elsewhere (the web page is open).
    void finished();

private slots:
    void downloadProgressed(qlonglong received, qlonglong total);

private:
    void setMode(Mode mode);
    void fail(const QString &text);
    void packageComplete();
    void signatureFetched(SignatureFetch::Outcome outcome, const QByteArray &signature, const QString &message);
    void offerInstall();
    void downloadFailed(const QString &text);

    Mode m_mode = Check;
    QString m_appId;
    int m_verCode;
    QString m_devId;
    HttpDownload m_download;
    SignatureFetch m_signature;
    QByteArray m_publicKey;
    int m_checkTimeoutMs;
    bool m_lastCheckFailed = false;
    UpdateData m_data;
    QString m_url;
    QString m_programPath;
    QList<QPointer<UpdateModel>> m_checks;
};

#endif
