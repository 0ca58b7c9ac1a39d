#ifndef BOOKMARK_H
#define BOOKMARK_H

#include <QDataStream>
#include <QDebug>
#include <QMetaType>
#include <QString>

// One record of a book's bookmark file; record 0 of a book is the automatic
// reading position.
class Bookmark
{
public:
    Bookmark() = default;
    Bookmark(int offset, const QString &title, const QString &summary);
    Bookmark(const Bookmark &other) = default;
    Bookmark &operator=(const Bookmark &other) = default;

    int getOffset() const;
    QString getTitle() const;
    QString getSummary() const;

private:
    qint32 m_offset = 0;
    QString m_title;
    QString m_summary;

    friend QDataStream &operator<<(QDataStream &out, const Bookmark &bookmark);
    friend QDataStream &operator>>(QDataStream &in, Bookmark &bookmark);
};

Q_DECLARE_TYPEINFO(Bookmark, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Bookmark)

// One record of the bookmark file: offset, title, summary.
QDataStream &operator<<(QDataStream &out, const Bookmark &bookmark);
// A string length beyond what the stream's device still holds marks the
// stream as corrupt instead of being allocated.
QDataStream &operator>>(QDataStream &in, Bookmark &bookmark);
QDebug operator<<(QDebug debug, const Bookmark &bookmark);
// Same offset, title and summary: how a record is found again in a file
// that another reader of the book may have changed.
bool operator==(const Bookmark &a, const Bookmark &b);

// Registers the meta-type under the name "Bookmark" (with its stream
// operators); safe to call more than once.
void registerBookmarkMetaType();

#endif
