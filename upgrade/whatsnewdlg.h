#ifndef WHATSNEWDLG_H
#define WHATSNEWDLG_H

#include "updateflow.h"
#include "upgrade_global.h"

#include <QDialog>
#include <QString>

#include <memory>

namespace Ui {
class WhatsNewDlg;
}

// The update dialog: shows what the update flow says and offers, and
// passes on the user's answer. Created hidden; an automatic check (manual
// flag false on a hidden dialog) shows it only when a newer version is
// found.
class UPGRADE_EXPORT WhatsNewDlg : public QDialog
{
    Q_OBJECT

public:
    using Mode = UpdateFlow::Mode;
    static constexpr Mode Check = UpdateFlow::Check;
    static constexpr Mode Download = UpdateFlow::Download;
    static constexpr Mode Install = UpdateFlow::Install;
    static constexpr Mode OpenWeb = UpdateFlow::OpenWeb;

    WhatsNewDlg(const QString &appId, int verCode, const QString &devId, QWidget *parent = nullptr);
    ~WhatsNewDlg() override;

    UpdateFlow *flow() const;

    void checkUpdate(const QString &url, bool manual);
    bool isForceUpdate() const;
    void moveToScreenCenter(bool large);
    QString getDownloadPath() const;
    void setProgramPath(const QString &path);
    QString programPath() const;
    Mode mode() const;
    void setPublicKey(const QByteArray &key);
    QByteArray publicKey() const;
    void setCheckTimeout(int ms);
    bool lastCheckFailed() const;

private slots:
    void on_btn_positive_clicked();
    void on_btn_cancel_clicked();

private:
    void offer(UpdateFlow::Mode mode);
    void showUpdate(const QString &log);
    void showCheckFailure(const QString &detail);
    void settle();
    void showProgress(qint64 received, qint64 total);
    void openLogLink(const QUrl &url);

    std::unique_ptr<Ui::WhatsNewDlg> m_ui;
    // After the form: it goes first, while what it talks to still stands.
    std::unique_ptr<UpdateFlow> m_flow;
};

#endif
