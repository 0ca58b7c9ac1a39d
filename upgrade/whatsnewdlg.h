#ifndef WHATSNEWDLG_H
#define WHATSNEWDLG_H

#include "httpdownload.h"
#include "signaturefetch.h"
#include "updatecallback.h"
#include "updatedata.h"
#include "upgrade_global.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>

namespace Ui {
class WhatsNewDlg;
}
class UpdateModel;

// The update dialog: checks for a newer version, shows what is new,
// downloads and verifies the package and hands it to the updater tool.
// Created hidden; an automatic check (manual flag false on a hidden dialog)
// shows it only when a newer version is found.
class UPGRADE_EXPORT WhatsNewDlg : public QDialog, public UpdateCallback
{
    Q_OBJECT

public:
    enum Mode { Check, Download, Install, OpenWeb };

    WhatsNewDlg(const QString &appId, int verCode, const QString &devId, QWidget *parent = nullptr);
    ~WhatsNewDlg() override;

    // Where the program's folder cannot be updated from here (an installed
    // copy, see SelfUpdate), asks nothing and shows why instead.
    void checkUpdate(const QString &url, bool manual);
    bool isForceUpdate() const;
    void moveToScreenCenter(bool large);
    QString getDownloadPath() const;

    // The program the updater tool stops before and starts after the
    // installation; this program's own executable unless set.
    void setProgramPath(const QString &path);
    QString programPath() const;
    Mode mode() const;

    // The key packages must be signed with (PEM or base64, see
    // PackageSignature); the build's key unless set. Empty: packages are
    // not signed and none is asked for.
    void setPublicKey(const QByteArray &key);
    QByteArray publicKey() const;
    // Longest wait for the update service's answer.
    void setCheckTimeout(int ms);
    // True when the last check ended without an answer from the service.
    bool lastCheckFailed() const;

    void onSuccess(UpdateData data) override;
    void onFailed(int code, QString message) override;

private slots:
    void on_btn_positive_clicked();
    void on_btn_cancel_clicked();
    void onDownloadProgress(qlonglong cur, qlonglong total);

private:
    void setMode(Mode mode);
    void showFailure(const QString &text);
    void packageComplete();
    void signatureFetched(SignatureFetch::Outcome outcome, const QByteArray &signature,
                          const QString &message);
    void offerInstall();
    void showDownloadFailure(const QString &text);
    void openLogLink(const QUrl &url);

    std::unique_ptr<Ui::WhatsNewDlg> m_ui;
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
