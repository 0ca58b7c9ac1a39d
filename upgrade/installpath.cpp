/*
 * Checks paths from a package. isPlainRelative rejects empty, rooted, drive-prefixed and
 * ".."-bearing names by their text alone. staysInside adds a textual test for lying below the
 * directory, then follows the links already on disk from the deepest part of the path that exists.
 */
#include "installpath.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

bool InstallPath::isPlainRelative(const QString &path)
{
    if (path.trimmed().isEmpty() || QDir::isAbsolutePath(path))
        return false;
    if (path.startsWith(QLatin1Char('/')) || path.startsWith(QLatin1Char('\\')))
        return false;
    // "C:..." would name a drive where such names exist
    if (path.size() >= 2 && path.at(1) == QLatin1Char(':'))
        return false;
    static const QRegularExpression separators(QStringLiteral("[/\\\\]"));
    // Splits on both kinds of slash, so "a\..\b" is caught as well as "a/../b".
    const QStringList parts = path.split(separators);
    return !parts.contains(QStringLiteral(".."));
}

bool InstallPath::staysInside(const QString &directory, const QString &path)
{
    if (!isPlainRelative(path))
        return false;
    const QString root = QDir::cleanPath(directory);
    const QString full = QDir::cleanPath(root + QLatin1Char('/') + path);
    // The added '/' stops "/opt/app2" from passing for the root "/opt/app", and the root itself
    // fails this test.
    if (!full.startsWith(root + QLatin1Char('/')))
        return false;

    const QString canonicalRoot = QFileInfo(root).canonicalFilePath();
    if (canonicalRoot.isEmpty())
        return true; // nothing below a missing directory can lead elsewhere
    // The deepest part that already exists decides where the path really goes.
    for (QString probe = full; probe != root && probe.size() > root.size();
         probe = QFileInfo(probe).path()) {
        const QFileInfo info(probe);
        if (!info.exists() && !info.isSymLink())
            continue;
        const QString canonical = info.canonicalFilePath();
        return !canonical.isEmpty() && canonical.startsWith(canonicalRoot + QLatin1Char('/'));
    }
    return true;
}
