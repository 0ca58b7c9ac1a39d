/*
 * Performs one update check over Http. check() keeps the callback and posts a compact JSON body
 * describing this program and the system. The outcome arrives through the onSuccess, onFailed and
 * onError overrides. Transport errors and malformed answers are both turned into onFailed. Each
 * result is handed to the callback, unless cancel() has cleared it, and the model then deletes
 * itself with deleteLater, so each model serves one check. Missing or wrongly typed fields are
 * read as empty, false or zero.
 */
#include "updatemodel.h"

#include "updatecallback.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSysInfo>

#include <cmath>

namespace {

QString readString(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toString();
}

bool readBool(const QJsonObject &o, const char *key)
{
    return o.value(QLatin1String(key)).toBool(false);
}

// The service sends 64-bit values either as numbers or as digit strings
// (JavaScript clients lose precision above 2^53).
qint64 readInt64(const QJsonObject &o, const char *key)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isDouble()) {
        const double d = v.toDouble();
        // The bound keeps the cast below qint64's largest value. For example, 1.5 gives 0, 1e19
        // gives 0, and 4096.0 gives 4096.
        const bool whole = std::floor(d) == d && std::fabs(d) < 9.2e18;
        return whole ? qint64(d) : 0;
    }
    if (v.isString()) {
        const QString s = v.toString();
        if (s.isEmpty())
            return 0;
        // Only ASCII digits are accepted, so "-5", " 12" and "1e3" all give 0.
        for (const QChar c : s) {
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return 0;
        }
        // QString::toLongLong gives 0 when the digits overflow qint64.
        return s.toLongLong();
    }
    return 0;
}

}

UpdateModel::UpdateModel(QObject *parent)
    : Http(parent)
{
}

void UpdateModel::check(const QString &url, UpdateCallback *callback, const QString &appId,
                        int curVerCode, const QString &devId, bool manual)
{
    // Kept until cancel() clears it; the model never deletes the callback.
    m_callback = callback;
    postJson(url, requestBody(appId, curVerCode, devId, manual));
}

void UpdateModel::cancel()
{
    // Cleared before aborting, so a failure the abort may still report reaches no callback.
    m_callback = nullptr;
    abortRequests();
}

QByteArray UpdateModel::requestBody(const QString &appId, int curVerCode, const QString &devId,
                                    bool manual)
{
    QJsonObject body;
    body.insert(QLatin1String("appId"), appId);
    body.insert(QLatin1String("curVerCode"), curVerCode);
    body.insert(QLatin1String("devId"), devId);
    body.insert(QLatin1String("osVer"), QSysInfo::prettyProductName());
    body.insert(QLatin1String("manual"), manual);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

UpdateData UpdateModel::readAnswer(const QJsonObject &data)
{
    UpdateData d;
    d.appId = readString(data, "appId");
    d.hasUpdate = readBool(data, "hasUpdate");
    // Every other field keeps its default.
    if (!d.hasUpdate)
        return d;
    d.latestVer = readString(data, "latestVer");
    // A digit string here gives 0, unlike size and updateTime.
    d.latestVerCode = data.value(QLatin1String("latestVerCode")).toInt(0);
    d.updateLog = readString(data, "updateLog");
    d.url = readString(data, "url");
    d.md5 = readString(data, "md5");
    d.size = readInt64(data, "size");
    d.force = readBool(data, "force");
    d.silent = readBool(data, "silent");
    d.goWeb = readBool(data, "goWeb");
    d.updateTime = readInt64(data, "updateTime");
    return d;
}

void UpdateModel::onSuccess(QJsonValue data)
{
    // The failure path goes through onFailed, which already schedules deletion; returning avoids a
    // second report.
    if (!data.isObject()) {
        // Nothing could come of waiting: the check ends, and says why.
        onFailed(-1, QCoreApplication::translate("UpdateModel", "更新服务器的回答格式不对：data 不是对象"));
        return;
    }
    const UpdateData answer = readAnswer(data.toObject());
    if (m_callback)
        m_callback->onSuccess(answer);
    // Deleted only after the callback returns. The QPointer that UpdateFlow keeps then turns null,
    // and the next check() prunes it.
    deleteLater();
}

void UpdateModel::onFailed(int code, QString message)
{
    if (m_callback)
        m_callback->onFailed(code, message);
    deleteLater();
}

void UpdateModel::onError(int code, QString message)
{
    // The transport's text is the network library's and means little to a
    // reader: a sentence to act on comes first, the detail after it.
    const QString sentence = code == 0
        ? QCoreApplication::translate("UpdateModel", "无法连接更新服务器，请检查网络。")
        : QCoreApplication::translate("UpdateModel", "更新服务器出错，请稍后再试。");
    // The detail follows the sentence without a separator. For code 0, the connection hint comes
    // first and the network library's text follows.
    onFailed(code, sentence + message);
}
