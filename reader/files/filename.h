#ifndef FILENAME_H
#define FILENAME_H

#include <QByteArray>
#include <QString>
#include <QUrl>

// A path as the program holds it, and as the file system does. On Linux a
// name is any bytes: an archive unpacked from a Chinese Windows keeps its
// GBK names. Qt reads such bytes as U+FFFD and loses the file, so the
// program keeps them as they are: a path's bytes are read as UTF-8, and
// each byte of what is no UTF-8 is kept as a lone surrogate U+DC80–U+DCFF
// (no decoded UTF-8 gives one), which turns back into that byte. A path
// in UTF-8 is the same text either way.
//
// Every step that hands such a path to the system goes through toBytes();
// Qt's own file classes would lose the kept bytes.
class FileName
{
public:
    // The path's bytes for the system's calls.
    static QByteArray toBytes(const QString &path);
    // A path the system gave as bytes.
    static QString fromBytes(const QByteArray &bytes);

    // The mapping above, on every platform.
    static QByteArray escapedUtf8(const QString &path);
    static QString fromEscapedUtf8(const QByteArray &bytes);
    // Whether the path holds a kept byte, which Qt's file classes lose.
    static bool hasKeptBytes(const QString &path);

    // The path as the user reads it: every kept byte U+FFFD.
    static QString shown(const QString &path);

    // The form a settings file keeps: the path itself where it is text, a
    // file URL with its bytes percent-encoded where it holds kept bytes
    // (no path the program stores begins with "file:").
    static QString toStored(const QString &path);
    static QString fromStored(const QString &stored);

    // The local path a file URL names, its percent-encoded bytes kept;
    // empty for any other URL.
    static QString fromUrl(const QUrl &url);
    static QUrl toUrl(const QString &path);

    // What the system says of the path, links followed.
    static bool isFile(const QString &path);
    // The file's size, -1 where there is no file.
    static qint64 size(const QString &path);
    // The process's working folder.
    static QString currentFolder();
};

#endif
