/*
 * Chooses a local file name for a downloaded package and checks a downloaded file against its
 * announced digest and size. fileName() keeps the URL's last path segment when isPlainZipName()
 * accepts it, otherwise it builds a name from the version text; matches() compares size, then MD5.
 */
#include "packagefile.h"

#include "httpdownload.h"

#include <QFileInfo>

namespace {

bool isUnsafeChar(const QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\') || c == QLatin1Char(':')
        || c.category() == QChar::Other_Control || c.isNull();
}

QString cleanedVersion(const QString &latestVer)
{
    QString name;
    for (const QChar c : latestVer)
        name.append(isUnsafeChar(c) || c.isSpace() ? QLatin1Char('_') : c);
    // One pass can leave a pair behind: "...." becomes "..", and a second pass gives ".".
    while (name.contains(QLatin1String("..")))
        name.replace(QLatin1String(".."), QLatin1String("."));
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    // A version made only of dots ends up empty and falls back to "update.zip".
    return name.isEmpty() ? QStringLiteral("update") : name;
}

}

QString PackageFile::fileName(const QString &url, const QString &latestVer)
{
    // Without a slash lastIndexOf gives -1, so the whole text is taken; a query such as
    // "a.zip?x=1" fails the .zip test and the version name is used instead.
    const QString name = url.mid(url.lastIndexOf(QLatin1Char('/')) + 1);
    if (isPlainZipName(name))
        return name;
    return cleanedVersion(latestVer) + QStringLiteral(".zip");
}

bool PackageFile::isPlainZipName(const QString &name)
{
    if (!name.toLower().endsWith(QLatin1String(".zip")) || name.startsWith(QLatin1Char('.'))
        || name.contains(QLatin1String("..")))
        return false;
    for (const QChar c : name) {
        if (isUnsafeChar(c))
            return false;
    }
    return true;
}

bool PackageFile::matches(const QString &path, const QString &md5, qint64 size)
{
    if (md5.trimmed().isEmpty())
        return false;
    const QFileInfo info(path);
    // A size of zero or less means none was announced, and only the digest decides.
    if (!info.isFile() || (size > 0 && info.size() != size))
        return false;
    const QString digest = HttpDownload::getFileMD5(path);
    return !digest.isEmpty() && digest.compare(md5.trimmed(), Qt::CaseInsensitive) == 0;
}
