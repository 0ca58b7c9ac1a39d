#ifndef PROCSTATUS_H
#define PROCSTATUS_H

#include <QtGlobal>

// Figures of this process from /proc/self/status, in KiB.
class ProcStatus
{
public:
    static qint64 peakResidentKiB();
    static qint64 residentKiB();
};

#endif
