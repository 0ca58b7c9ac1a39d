#ifndef EPUBARCHIVE_H
#define EPUBARCHIVE_H

#include <QByteArray>
#include <QHash>
#include <QString>

#include <functional>

// Reads the entries of an EPUB's zip container by name. A book is a
// stranger's file: every read is bounded (the entries counted, each entry
// and all of them together inflated only so far) so that a zip bomb ends in
// a refusal rather than in all of memory.
class EpubArchive
{
public:
    enum class Status {
        Ok,
        NotZip,
        TooManyEntries,
        TooLarge,
        // An entry is encrypted in the zip itself.
        Encrypted,
    };

    static constexpr int MaxEntries = 100000;
    static constexpr qint64 MaxEntryBytes = qint64(64) << 20;
    static constexpr qint64 MaxTotalBytes = qint64(1) << 30;

    explicit EpubArchive(const QString &path);

    // Walks the entries in the order the archive lists them and hands every
    // one that wanted(name) accepts, inflated, to take(name, bytes); take
    // returns false to end the walk early. Names are as stored, '/'
    // separated. An entry whose data is damaged is passed over.
    Status read(const std::function<bool(const QString &name)> &wanted,
                const std::function<bool(const QString &name, QByteArray &bytes)> &take);

    // The inflated sizes the archive's directory declares for the entries
    // walked so far, by name.
    QHash<QString, qint64> declaredSizes() const;

private:
    QString m_path;
    QHash<QString, qint64> m_sizes;
    qint64 m_inflated = 0;
};

#endif
