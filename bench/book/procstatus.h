#ifndef PROCSTATUS_H
#define PROCSTATUS_H

#include <QtGlobal>

// Figures of this process from /proc/self/status, in KiB.
class ProcStatus
{
public:
    static qint64 peakResidentKiB();
    static qint64 residentKiB();
    // The part of residentKiB() that is this process's own memory, not
    // pages of files (the code of the libraries) it shares with others.
    static qint64 anonymousResidentKiB();
};

#endif
