#ifndef INSTALLZIPDIRECTORY_H
#define INSTALLZIPDIRECTORY_H

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

// The central directory of a ZIP package (ZIP64 included), read by hand
// before any archive reader sees the file: every size and offset a record declares must fit
// inside the file, so that no reader is ever asked to inflate data that is
// not there or to allocate for a size that is a lie.
class InstallZipDirectory
{
public:
    struct Entry
    {
        QByteArray name; // as stored
        qint64 packedSize = 0;
        qint64 size = 0;
    };

    // Sizes of 2 GiB and more are never valid in a package.
    static constexpr qint64 kLargestSize = (qint64(1) << 31) - 1;

    // Reads and checks the directory of `path`; the declared unpacked sizes
    // together may not exceed `unpackedLimit`.
    bool read(const QString &path, qint64 unpackedLimit);

    const QList<Entry> &entries() const { return m_entries; }
    // Where the end record starts; its comment follows it to the end of the file.
    qint64 endOffset() const { return m_endOffset; }
    QString errorString() const { return m_error; }

private:
    bool fail(const char *reason);

    QList<Entry> m_entries;
    qint64 m_endOffset = 0;
    QString m_error;
};

#endif
