/*
 * Allows self-replacement only when the program directory is writable and holds no private
 * directory at the configured path relative to it.
 */
#include "selfupdate.h"

#include "buildsettings.h"

#include <QDir>
#include <QFileInfo>

bool SelfUpdate::possible(const QString &programDir)
{
    const QFileInfo privateDir(QDir(programDir).filePath(QStringLiteral(READER_PRIVATE_FROM_BIN)));
    return QFileInfo(programDir).isWritable() && !privateDir.isDir();
}
