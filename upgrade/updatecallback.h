#ifndef UPDATECALLBACK_H
#define UPDATECALLBACK_H

#include "updatedata.h"

#include <QString>

// The update check reports through this interface instead of signals, so
// that the receiver need not be a QObject. The check never owns or deletes
// its callback.
class UpdateCallback
{
public:
    virtual void onSuccess(UpdateData data) = 0;
    virtual void onFailed(int code, QString message) = 0;
};

#endif
