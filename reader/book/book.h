#pragma once

#include "bookmark.h"
#include "content.h"
#include "parsecontentthread.h"

#include <QList>
#include <QObject>
#include <QString>

#include <memory>

// The opened text book: its path, decoded text, chapter list and bookmark
// list. One instance is reused for every book; a book is open exactly when
// its text is not empty.
class Book : public QObject
{
    Q_OBJECT
public:
    Book();
    ~Book() override;

    bool open(const QString &path);
    void close();
    void loadContents();

    const QList<Content> *getContents() const;
    Content getContentByPosition(int pos) const;
    int getContentIndexByPosition(int pos) const;
    Content getContentByIndex(int index) const;

    QString *getText();
    const QString *getText() const;
    int getWords() const;
    bool hasBook() const;
    QString getBookName(bool decorated) const;

    // Bookmark store, mirrored whole into getBookmarkPath() on every change.
    // While no book is open (before the first open, or after close, which
    // keeps the old path) nothing is changed or written: addBookmark,
    // setDefaultOffset and deleteBookmark return false.
    QList<Bookmark> *getBookmarks();
    const QList<Bookmark> *getBookmarks() const;
    int getDefaultOffset() const;
    bool setDefaultOffset(int offset);
    bool addBookmark(int offset, bool isAuto);
    bool deleteBookmark(int index);
    void saveBookmark();
    QString getBookmarkPath() const;

signals:
    // The bookmark list was added to, changed, emptied or reloaded.
    void bookmarksChanged();

public slots:
    void onParseEnd();

private:
    void loadBookmark();
    void storeBookmark(int offset, bool isAuto);
    void writeBookmarkFile();

    QString path;
    QString name;
    QString text;
    QList<Content> contents;
    QList<Bookmark> bookmarks;
    int words = 0;
    std::unique_ptr<ParseContentThread> parser;

    // True between a successful open and close: only then does path name
    // the book whose bookmarks are held.
    bool opened = false;
    // The bookmark file could not be read as a whole; it is moved aside
    // before it is first overwritten.
    bool bookmarkFileDamaged = false;
};
