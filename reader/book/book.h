#ifndef BOOK_H
#define BOOK_H

#include "bookmark.h"
#include "bookmarkfile.h"
#include "content.h"
#include "parsecontentthread.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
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

    // With an encoding (a codec name, see decodeBookTextAs) the book is read
    // in it; without one the encoding is found from the text.
    bool open(const QString &path, const QByteArray &encoding = QByteArray());
    // The codec the open book was read with, and whether the reader chose it.
    QByteArray encoding() const;
    bool encodingChosen() const;
    // The path the book was opened with.
    QString getPath() const { return m_path; }
    // Why the last open failed, in words for the user.
    QString openError() const;
    void close();
    void loadContents();
    // Whether the chapter list takes the other heading forms as well (see
    // ParseContentThread::Headings); off at first. A change reads the open
    // book's chapters anew and returns true.
    bool setMoreHeadings(bool on);
    bool moreHeadings() const;
    // Waits for a running chapter parse and takes its list now.
    void waitForContents();

    const QList<Content> *getContents() const;
    Content getContentByPosition(int pos) const;
    int getContentIndexByPosition(int pos) const;
    Content getContentByIndex(int index) const;

    QString *getText();
    const QString *getText() const;
    int getWords() const;
    bool hasBook() const;
    QString getBookName(bool decorated) const;

    // Bookmark store. Every change is made to the file at getBookmarkPath()
    // as it stands then, so that a second reader of the same book keeps its
    // own changes. While no book is open (before the first open, or after
    // close, which keeps the old path) nothing is changed or written:
    // addBookmark, setDefaultOffset and deleteBookmark return false. A
    // manual addBookmark returns true only once the record is on disk;
    // bookmarkError() then says why it is not.
    QList<Bookmark> *getBookmarks();
    const QList<Bookmark> *getBookmarks() const;
    int getDefaultOffset() const;
    bool setDefaultOffset(int offset);
    bool addBookmark(int offset, bool isAuto);
    // A manual bookmark at offset, without waiting for the disk (addBookmark
    // waits): false when no book is open; otherwise bookmarkAdded follows
    // once the record is on disk or cannot be put there.
    bool requestBookmark(int offset);
    bool deleteBookmark(int index);
    void saveBookmark();
    QString getBookmarkPath() const;
    QString bookmarkError() const;
    // Reads the file again, for a list that shows another reader's changes.
    void reloadBookmarks();

signals:
    // Something about the bookmark file the reader should know, said once
    // per book and run: it is damaged, changes to it cannot be saved, or
    // another program holds it for now.
    void bookmarkProblem(const QString &message);
    // The bookmark of requestBookmark is on disk (added) or why not.
    void bookmarkAdded(bool added, const QString &problem);

signals:
    // The bookmark list was added to, changed, emptied or reloaded.
    void bookmarksChanged();
    // The chapter list has been found (or found again) for the text held.
    void contentsChanged();

public slots:
    void onParseEnd();

private slots:
    void onWriteFailed(const QString &file, int problem, int error);
    void onWritten(quint64 ticket, int problem, int error, const QList<Bookmark> &list);

private:
    void loadBookmark();
    Bookmark makeBookmark(int offset, bool isAuto) const;
    void keepDefaultOffsetInText();
    void storeBookmark(int offset, bool isAuto);
    void post(BookmarkFile::Change::Kind kind, const Bookmark &bookmark, int index = -1);
    void adoptFileList(const QList<Bookmark> &list);
    void tellOnce(QSet<QString> &told, const QString &file, const QString &message);
    static QString describe(BookmarkFile::Problem problem, int error);

    QString m_path;
    QString m_name;
    QString m_text;
    QList<Content> m_contents;
    QList<Bookmark> m_bookmarks;
    int m_words = 0;
    QByteArray m_encoding;
    bool m_encodingChosen = false;
    bool m_moreHeadings = false;
    // The chapter list came with the book (an EPUB's contents).
    bool m_ownContents = false;
    std::unique_ptr<ParseContentThread> m_parser;

    // True between a successful open and close: only then does path name
    // the book whose bookmarks are held.
    bool m_opened = false;
    QString m_openProblem;
    QString m_bookmarkProblemText;
    // Bookmark files the reader has been told about in this run.
    QSet<QString> m_toldDamaged;
    QSet<QString> m_toldUnsaved;
    QSet<QString> m_toldLocked;
    // Bookmarks asked for and not yet on disk: the file of each.
    QHash<quint64, QString> m_requested;
};

#endif
