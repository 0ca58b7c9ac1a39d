#ifndef SELFUPDATE_H
#define SELFUPDATE_H

#include <QString>

// Whether a copy of the program may replace its own files. A portable copy
// may: it sits in a folder its user writes, with the updater tool beside
// it. An installed copy may not: its package manager updates it, and its
// folder (bin/ beside a private lib/<package>/) is usually not the user's
// to write.
class SelfUpdate
{
public:
    static bool possible(const QString &programDir);
};

#endif
