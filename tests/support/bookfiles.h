#ifndef BOOKFILES_H
#define BOOKFILES_H

#include <QFile>
#include <QString>

// Writes text to path as a UTF-8 book. False when the file could not be opened.
inline bool writeUtf8(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.write(text.toUtf8());
    return true;
}

#endif
