#ifndef SELFUPDATE_H
#define SELFUPDATE_H

#include <QString>

// Whether a copy of the program may replace its own files. A portable copy
// in a folder its user may write may. An installed copy (bin/ beside a
// private lib/<package>/) may not, even where its user could write: its
// package manager updates it, and the updater tool works only on the
// folder it sits in.
class SelfUpdate
{
public:
    static bool possible(const QString &programDir);
};

#endif
