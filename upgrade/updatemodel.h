#ifndef UPDATEMODEL_H
#define UPDATEMODEL_H

#include "http.h"
#include "updatedata.h"

#include <QJsonObject>

class UpdateCallback;

// One update check: posts the program's identity, hands the answer to the
// callback and then deletes itself.
class UpdateModel : public Http
{
    Q_OBJECT

public:
    explicit UpdateModel(QObject *parent = nullptr);

    void check(const QString &url, UpdateCallback *callback, const QString &appId, int curVerCode,
               const QString &devId, bool manual);
    // For a callback that is going away: it hears nothing more of this check.
    void cancel();

    static QByteArray requestBody(const QString &appId, int curVerCode, const QString &devId,
                                  bool manual);
    static UpdateData readAnswer(const QJsonObject &data);

    void onSuccess(QJsonValue data) override;
    void onFailed(int code, QString message) override;
    void onError(int code, QString message) override;

private:
    UpdateCallback *m_callback = nullptr;
};

#endif
