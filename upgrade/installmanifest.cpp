/*
 * Parses manifest text line by line into copies and removals. A line starting with '#' is skipped,
 * and a line starting with '-' is a removal. "source@target" names two paths, while a line without
 * '@' uses one path for both.
 */
#include "installmanifest.h"

#include <QBuffer>

InstallManifest InstallManifest::parse(const QByteArray &text)
{
    InstallManifest manifest;
    QBuffer buffer;
    buffer.setData(text);
    buffer.open(QIODevice::ReadOnly | QIODevice::Text);
    while (!buffer.atEnd()) {
        QByteArray raw = buffer.readLine();
        // Anything from a NUL byte onward is dropped before decoding.
        const int nul = raw.indexOf('\0');
        if (nul >= 0)
            raw.truncate(nul);
        const QString line = QString::fromUtf8(raw).trimmed();
        // The first empty line, even one of only spaces, ends the manifest, and any later lines
        // are ignored.
        if (line.isEmpty())
            break;
        if (line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('-')))
            manifest.m_removals.append(entryOf(line.mid(1)));
        else
            manifest.m_copies.append(entryOf(line));
    }
    return manifest;
}

InstallManifest::Entry InstallManifest::entryOf(const QString &text)
{
    const int at = text.indexOf(QLatin1Char('@'));
    if (at < 0)
        return Entry{text.trimmed(), text.trimmed()};
    return Entry{text.left(at).trimmed(), text.mid(at + 1).trimmed()};
}
