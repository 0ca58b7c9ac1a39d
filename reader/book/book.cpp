/*
 * Opens a book file and keeps its text, chapter list and bookmarks. open checks that the path is a
 * regular file, then reads it as EPUB through EpubBook or as text through BookFileReader (in a
 * given encoding or a detected one), and refuses empty or binary text; the previous book's state
 * is replaced only after all of that succeeds. Bookmarks are then loaded, record 0 (the reading
 * position) is clamped into the text, and the chapter parse starts on a thread that is reused from
 * book to book. Every bookmark change goes to the BookmarkWriter singleton: applied at once for
 * addBookmark, or posted with a ticket that onWritten later resolves. Problems with the bookmark
 * file are reported at most once per file per run, through tellOnce.
 */
#include "book.h"
#include "bookmarkwriter.h"

#include "bookfilereader.h"
#include "epubbook.h"
#include "regularfile.h"
#include "textkind.h"

#include "files/filename.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>

namespace {

// Built once on first use; appended to the chapter title of every automatic record (record 0).
const QString &autoSaveSuffix()
{
    static const QString suffix = QStringLiteral(u"（自动保存）");
    return suffix;
}

} // namespace

Book::Book()
{
    // The written signal carries a QList<Bookmark>, and queued connections need these types
    // registered.
    registerBookmarkMetaType();
    qRegisterMetaType<QList<Bookmark>>("QList<Bookmark>");
    connect(&BookmarkWriter::instance(), &BookmarkWriter::failed, this, &Book::onWriteFailed);
    connect(&BookmarkWriter::instance(), &BookmarkWriter::written, this, &Book::onWritten);
    // Starts the object in the closed state: empty, non-null strings and an emitted
    // bookmarksChanged.
    close();
}

Book::~Book()
{
    if (m_parser)
        m_parser->stop();
    // The reading position must be on disk when the book goes away.
    BookmarkWriter::instance().flush();
}

bool Book::open(const QString &filePath, const QByteArray &encoding)
{
    QFile file;
    int error = 0;
    // A link and a non-regular file both get the same message; on Failed, error holds an errno
    // value.
    switch (RegularFile::openForReading(filePath, &file, &error)) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::Missing:
        m_openProblem = tr("文件不存在");
        return false;
    case RegularFile::Status::NotRegular:
    case RegularFile::Status::Link:
        m_openProblem = tr("不是普通文件");
        return false;
    case RegularFile::Status::Failed:
        m_openProblem = error == EACCES ? tr("没有读取权限") : qt_error_string(error);
        return false;
    }
    QString decoded;
    QList<Content> ownContents;
    // For EPUB and for readAs this stays the requested encoding; BookFileReader::read overwrites
    // it with the codec it detected.
    QByteArray found = encoding;
    if (EpubBook::isEpub(filePath)) {
        // EpubBook reads by path, so the handle opened for the regular-file check is not used.
        file.close();
        EpubBook epub;
        if (!epub.read(filePath)) {
            m_openProblem = epub.error();
            return false;
        }
        decoded = epub.takeText();
        ownContents = epub.contents();
    } else {
        bool tooLarge = false;
        // An empty encoding means detection; both paths set tooLarge when the file exceeds the
        // size limit or an allocation fails.
        const bool read = encoding.isEmpty() ? BookFileReader::read(file, &decoded, &tooLarge, &found)
                                             : BookFileReader::readAs(file, encoding, &decoded, &tooLarge);
        if (!read) {
            m_openProblem = tooLarge ? tr("文件太大") : tr("读取失败");
            return false;
        }
        file.close();
        // Refused before anything of the open book is let go, and before a
        // bookmark file is made beside it.
        switch (TextKind::of(decoded)) {
        case TextKind::Kind::Empty:
            m_openProblem = tr("文件是空的");
            return false;
        case TextKind::Kind::Binary:
            m_openProblem = tr("不是文本文件");
            return false;
        case TextKind::Kind::Text:
            break;
        }
        TextKind::dropZeroPadding(&decoded);
    }
    // Every return above leaves the previously open book untouched.
    m_openProblem.clear();

    // The parser was given pointers to m_text and m_contents, so it must stop before they are
    // replaced.
    if (m_parser)
        m_parser->stop();
    m_path = filePath;
    m_name = FileName::shown(QFileInfo(filePath).baseName());
    m_text = std::move(decoded);
    m_words = m_text.size();
    m_encoding = found;
    m_encodingChosen = !encoding.isEmpty();
    m_opened = true;
    m_contents = std::move(ownContents);
    // An EPUB with no contents of its own falls back to the heading search.
    m_ownContents = !m_contents.isEmpty();
    // Order matters: bookmarks need the path, clamping needs both bookmarks and text, and for a
    // plain-text book m_contents is still empty here, so records made now carry no chapter title.
    loadBookmark();
    keepDefaultOffsetInText();
    loadContents();
    return true;
}

QByteArray Book::encoding() const
{
    return m_encoding;
}

bool Book::encodingChosen() const
{
    return m_encodingChosen;
}

QString Book::openError() const
{
    return m_openProblem;
}

void Book::close()
{
    if (m_parser)
        m_parser->stop();
    // m_path is kept, and pending tickets in m_requested are kept too; m_opened alone blocks
    // further bookmark writes.
    m_contents.clear();
    m_ownContents = false;
    m_bookmarks.clear();
    emit bookmarksChanged();
    m_opened = false;
    // The empty strings of a closed book are empty, not null.
    m_name = QLatin1String("");
    m_text = QLatin1String("");
}

void Book::loadContents()
{
    // A book that brings its own contents is not searched for headings.
    if (m_ownContents) {
        emit contentsChanged();
        return;
    }
    if (!m_parser) {
        // Created on first use and reused for every later book and heading mode; its finished
        // signal drives onParseEnd.
        m_parser = std::make_unique<ParseContentThread>(&m_text, &m_contents);
        connect(m_parser.get(), &QThread::finished, this, &Book::onParseEnd);
    }
    using Headings = ParseContentThread::Headings;
    m_parser->parse(&m_text, m_moreHeadings ? Headings::More : Headings::Usual);
}

bool Book::setMoreHeadings(bool on)
{
    // Setting the same value again starts no parse and returns false.
    if (on == m_moreHeadings)
        return false;
    m_moreHeadings = on;
    if (m_opened)
        loadContents();
    return true;
}

bool Book::moreHeadings() const
{
    return m_moreHeadings;
}

void Book::waitForContents()
{
    if (m_parser)
        m_parser->finish();
}

const QList<Content> *Book::getContents() const
{
    return &m_contents;
}

Content Book::getContentByPosition(int pos) const
{
    return getContentByIndex(getContentIndexByPosition(pos));
}

int Book::getContentIndexByPosition(int pos) const
{
    if (pos < 0 || m_contents.isEmpty())
        return -1;
    // The list is in ascending offset order: find the first chapter at or
    // after pos, as every page turn does.
    const auto first = std::lower_bound(m_contents.cbegin(), m_contents.cend(), pos,
                                        [](const Content &chapter, int p) { return chapter.offset < p; });
    // Example with offsets [0, 500, 1200]: pos 800 finds 1200 at k=2, which is not equal, so 1;
    // pos 500 gives 1; pos 1500 is past them all, so 2. With a first chapter at 100, pos 50 gives
    // k=0, so 0.
    if (first == m_contents.cend())
        return m_contents.size() - 1;
    const int k = int(first - m_contents.cbegin());
    return (first->offset == pos || k == 0) ? k : k - 1;
}

Content Book::getContentByIndex(int index) const
{
    // The -1 from a failed position lookup lands here and yields an empty Content.
    if (index < 0 || index >= m_contents.size())
        return Content();
    return m_contents.at(index);
}

QString *Book::getText()
{
    return &m_text;
}

const QString *Book::getText() const
{
    return &m_text;
}

int Book::getWords() const
{
    return m_words;
}

bool Book::hasBook() const
{
    return !m_text.isEmpty();
}

QString Book::getBookName(bool decorated) const
{
    if (!decorated)
        return m_name;
    return QObject::tr("《") + m_name + QObject::tr("》");
}

// The parser hands its list over before this runs: both are queued from
// the thread's end, the handover first.
void Book::onParseEnd()
{
    emit contentsChanged();
}

QList<Bookmark> *Book::getBookmarks()
{
    return &m_bookmarks;
}

const QList<Bookmark> *Book::getBookmarks() const
{
    return &m_bookmarks;
}

int Book::getDefaultOffset() const
{
    // Record 0 is always the reading position; with no records the position is 0.
    return m_bookmarks.isEmpty() ? 0 : m_bookmarks.first().getOffset();
}

bool Book::setDefaultOffset(int offset)
{
    return addBookmark(offset, true);
}

bool Book::addBookmark(int offset, bool isAuto)
{
    if (!m_opened)
        return false;
    // The automatic position is changed in memory at once and posted without waiting, so the
    // return does not mean it is on disk.
    if (isAuto) {
        storeBookmark(offset, true);
        emit bookmarksChanged();
        return true;
    }
    // The reader is told the bookmark is added only once it is on disk.
    const Bookmark bookmark = makeBookmark(offset, false);
    QList<Bookmark> written;
    BookmarkFile::Change change;
    change.kind = BookmarkFile::Change::Kind::Append;
    change.bookmark = bookmark;
    change.book = m_path;
    const BookmarkFile::Outcome outcome = BookmarkWriter::instance().apply(getBookmarkPath(), change, &written);
    if (!outcome.ok()) {
        // On failure m_bookmarks is left as it was.
        m_bookmarkProblemText = describe(outcome.problem, outcome.error);
        return false;
    }
    m_bookmarkProblemText.clear();
    adoptFileList(written);
    return true;
}

bool Book::requestBookmark(int offset)
{
    if (!m_opened)
        return false;
    BookmarkFile::Change change;
    change.kind = BookmarkFile::Change::Kind::Append;
    change.bookmark = makeBookmark(offset, false);
    change.book = m_path;
    const quint64 ticket = BookmarkWriter::instance().newTicket();
    // The ticket remembers the bookmark file of this moment, so onWritten can tell whether the
    // same book is still open.
    m_requested.insert(ticket, getBookmarkPath());
    BookmarkWriter::instance().post(getBookmarkPath(), change, ticket);
    return true;
}

void Book::onWritten(quint64 ticket, int problem, int error, const QList<Bookmark> &list)
{
    // take removes the entry; an empty result is a ticket this object never issued, and it is
    // ignored.
    const QString file = m_requested.take(ticket);
    if (file.isEmpty())
        return;
    const auto why = BookmarkFile::Problem(problem);
    if (why != BookmarkFile::Problem::None) {
        m_bookmarkProblemText = describe(why, error);
        // A failure is reported even when another book has been opened since.
        emit bookmarkAdded(false, m_bookmarkProblemText);
        return;
    }
    m_bookmarkProblemText.clear();
    // Another book may have been opened since.
    if (m_opened && file == getBookmarkPath())
        adoptFileList(list);
    emit bookmarkAdded(true, QString());
}

bool Book::deleteBookmark(int index)
{
    if (index >= m_bookmarks.size() || !m_opened)
        return false;
    // The record is removed locally first and the writer is told its index; a negative index
    // removes nothing and posts a Rewrite.
    if (index >= 0)
        post(BookmarkFile::Change::Kind::Remove, m_bookmarks.takeAt(index), index);
    else
        post(BookmarkFile::Change::Kind::Rewrite, Bookmark());
    emit bookmarksChanged();
    return true;
}

void Book::saveBookmark()
{
    if (!m_opened)
        return;
    post(BookmarkFile::Change::Kind::Rewrite, Bookmark());
}

QString Book::getBookmarkPath() const
{
    return BookmarkFile::pathForBook(m_path);
}

QString Book::bookmarkError() const
{
    return m_bookmarkProblemText;
}

void Book::reloadBookmarks()
{
    if (!m_opened)
        return;
    QList<Bookmark> list;
    const auto result = BookmarkWriter::instance().load(getBookmarkPath(), &list);
    // A damaged file still gives the records read before the damage; any other result leaves the
    // list unchanged.
    if (result == BookmarkFile::LoadResult::Loaded || result == BookmarkFile::LoadResult::Damaged)
        adoptFileList(list);
}

// The file's list, but this reader's own place as record 0: the file's
// record 0 is that of whichever reader of the book turned a page last.
void Book::adoptFileList(const QList<Bookmark> &list)
{
    // Example: memory [pos 300, A] and file [pos 900, A, B] give [pos 300, A, B]. If either list
    // is empty, the file's list is taken as it is.
    const bool ownPlace = !m_bookmarks.isEmpty() && !list.isEmpty();
    const Bookmark place = ownPlace ? m_bookmarks.first() : Bookmark();
    m_bookmarks = list;
    if (ownPlace)
        m_bookmarks[0] = place;
    emit bookmarksChanged();
}

void Book::loadBookmark()
{
    const QString file = getBookmarkPath();
    const QString name = FileName::shown(QFileInfo(file).fileName());
    switch (BookmarkWriter::instance().load(file, &m_bookmarks)) {
    case BookmarkFile::LoadResult::Missing:
        // A book with no bookmark file gets record 0 at offset 0, posted as SetPosition.
        storeBookmark(0, true);
        break;
    case BookmarkFile::LoadResult::Damaged:
        // Damage has its own set apart from unsaved, so one file can be reported once for each.
        tellOnce(m_toldDamaged, file,
                 tr("书签文件 %1 已损坏：保留了损坏处之前的 %2 条记录，原文件将另存一份（.damaged）")
                     .arg(name)
                     .arg(m_bookmarks.size()));
        break;
    case BookmarkFile::LoadResult::NotRegular:
        tellOnce(m_toldUnsaved, file,
                 tr("书签文件 %1 不是普通文件，阅读位置和书签无法保存").arg(name));
        break;
    case BookmarkFile::LoadResult::Unreadable:
        tellOnce(m_toldUnsaved, file, tr("书签文件 %1 无法读取，阅读位置和书签无法保存").arg(name));
        break;
    case BookmarkFile::LoadResult::Link:
        tellOnce(m_toldUnsaved, file,
                 tr("无法保存阅读位置和书签（%1）：%2").arg(name, describe(BookmarkFile::Problem::Link, 0)));
        break;
    case BookmarkFile::LoadResult::Loaded:
        break;
    }
    emit bookmarksChanged();
}

// A position saved for a longer version of the book (or a damaged one)
// would leave the reader outside the text: one past the end becomes the
// end itself (the reader shows the last page there), and the file is
// corrected at once.
void Book::keepDefaultOffsetInText()
{
    if (m_bookmarks.isEmpty() || m_text.isEmpty())
        return;
    const int saved = m_bookmarks.first().getOffset();
    // Example: with 1000 units of text, a saved 1500 becomes 1000 and a saved -5 becomes 0; only a
    // changed value is stored and posted.
    const int kept = std::clamp(saved, 0, int(m_text.size()));
    if (kept == saved)
        return;
    storeBookmark(kept, true);
}

Bookmark Book::makeBookmark(int offset, bool isAuto) const
{
    const int index = getContentIndexByPosition(offset);
    const Content chapter = getContentByIndex(index);
    // At a chapter's exact start the summary skips the title: a 4-unit title at 500 starts the
    // summary at 504. The summary is at most 100 units, then trimmed.
    const int summaryStart = (index >= 0 && chapter.offset == offset) ? offset + chapter.title.size() : offset;
    const QString summary = m_text.mid(summaryStart, 100).trimmed();
    const QString title = isAuto ? chapter.title + autoSaveSuffix() : chapter.title;
    return Bookmark(offset, title, summary);
}

void Book::storeBookmark(int offset, bool isAuto)
{
    const Bookmark bookmark = makeBookmark(offset, isAuto);
    // Automatic records replace record 0; manual ones, or an automatic one into an empty list, are
    // appended.
    if (isAuto && !m_bookmarks.isEmpty())
        m_bookmarks[0] = bookmark;
    else
        m_bookmarks.append(bookmark);
    post(isAuto ? BookmarkFile::Change::Kind::SetPosition : BookmarkFile::Change::Kind::Append, bookmark);
}

void Book::post(BookmarkFile::Change::Kind kind, const Bookmark &bookmark, int index)
{
    BookmarkFile::Change change;
    change.kind = kind;
    change.bookmark = bookmark;
    // -1 unless a Remove names the record's position.
    change.index = index;
    change.book = m_path;
    BookmarkWriter::instance().post(getBookmarkPath(), change);
}

void Book::onWriteFailed(const QString &file, int problem, int error)
{
    // Only this book's file concerns this book.
    if (!m_opened || file != getBookmarkPath())
        return;
    // Locked has its own set; every other problem shares the unsaved set with loadBookmark, so the
    // user is told once per file.
    if (BookmarkFile::Problem(problem) == BookmarkFile::Problem::Locked) {
        tellOnce(m_toldLocked, file,
                 tr("书签文件 %1 被另一个程序占用，稍后自动重试").arg(FileName::shown(QFileInfo(file).fileName())));
        return;
    }
    tellOnce(m_toldUnsaved, file,
             tr("无法保存阅读位置和书签（%1）：%2")
                 .arg(FileName::shown(QFileInfo(file).fileName()), describe(BookmarkFile::Problem(problem), error)));
}

void Book::tellOnce(QSet<QString> &told, const QString &file, const QString &message)
{
    // The sets are never cleared, so reopening the same book in the same run repeats no message.
    if (told.contains(file))
        return;
    told.insert(file);
    emit bookmarkProblem(message);
}

QString Book::describe(BookmarkFile::Problem problem, int error)
{
    using Problem = BookmarkFile::Problem;
    switch (problem) {
    case Problem::None:
        return QString();
    case Problem::DiskFull:
        return tr("磁盘已满");
    case Problem::ReadOnly:
        return tr("文件系统只读");
    case Problem::NoPermission:
        return tr("没有写入权限");
    case Problem::NameTooLong:
        return tr("文件名太长");
    case Problem::NoFolder:
        return tr("文件夹不存在");
    case Problem::NotRegular:
        return tr("书签文件不是普通文件");
    case Problem::Unreadable:
        return tr("书签文件无法读取");
    case Problem::Locked:
        return tr("书签文件被另一个程序占用");
    case Problem::Link:
        return tr("书签文件是指向别处的链接，未写入");
    case Problem::BookGone:
        return tr("书已被删除或移走");
    case Problem::Other:
        break;
    }
    // Other, and any value outside the cases above, falls back to the system text for the errno
    // value.
    return qt_error_string(error);
}
