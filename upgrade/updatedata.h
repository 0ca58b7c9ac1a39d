/*
 * One answer from the update service, filled by UpdateModel::readAnswer; when hasUpdate is false,
 * only appId and hasUpdate are read.
 */
#ifndef UPDATEDATA_H
#define UPDATEDATA_H

#include <QString>
#include <QtGlobal>

struct UpdateData
{
    QString appId;
    bool hasUpdate = false;
    QString latestVer;
    int latestVerCode = 0;
    QString updateLog;
    QString url;
    QString md5;
    qint64 size = 0;
    bool force = false;
    bool silent = false;
    bool goWeb = false;
    qint64 updateTime = 0;
};

#endif
