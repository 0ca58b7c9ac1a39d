#ifndef INSTALLPATH_H
#define INSTALLPATH_H

#include <QString>

// Decides whether a path taken from a package may be used below a directory.
class InstallPath
{
public:
    // A relative path with no ".." part and no drive or root.
    static bool isPlainRelative(const QString &path);
    // `path` is plainly relative and, with the symbolic links already on
    // disk followed, names something strictly below `directory`.
    static bool staysInside(const QString &directory, const QString &path);
};

#endif
