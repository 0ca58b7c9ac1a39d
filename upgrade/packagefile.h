#ifndef PACKAGEFILE_H
#define PACKAGEFILE_H

#include <QString>
#include <QtGlobal>

// The package's name and digest both come from the network: the name is
// reduced to a plain file name before it is joined to the update
// directory, and the file is checked before anything installs it.
class PackageFile
{
public:
    static QString fileName(const QString &url, const QString &latestVer);
    static bool isPlainZipName(const QString &name);
    // True when the file's MD5 equals `md5` (any letter case) and, when
    // `size` is positive, its size equals `size`. No digest, no match.
    static bool matches(const QString &path, const QString &md5, qint64 size);
};

#endif
