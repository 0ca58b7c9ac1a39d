#include "book.h"
#include "bookmarkwriter.h"

#include "bookfilereader.h"
#include "regularfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>

#include <algorithm>

namespace {

const QString &autoSaveSuffix()
{
    static const QString suffix = QStringLiteral(u"（自动保存）");
    return suffix;
}

} // namespace

Book::Book()
{
    registerBookmarkMetaType();
    connect(&BookmarkWriter::instance(), &BookmarkWriter::failed, this, &Book::onWriteFailed);
    close();
}

Book::~Book()
{
    if (parser)
        parser->stop();
    // The reading position must be on disk when the book goes away.
    BookmarkWriter::instance().flush();
}

bool Book::open(const QString &filePath)
{
    QFile file;
    int error = 0;
    switch (RegularFile::openForReading(filePath, &file, &error)) {
    case RegularFile::Status::Ok:
        break;
    case RegularFile::Status::Missing:
        openProblem = tr("文件不存在");
        return false;
    case RegularFile::Status::NotRegular:
        openProblem = tr("不是普通文件");
        return false;
    case RegularFile::Status::Failed:
        openProblem = error == EACCES ? tr("没有读取权限") : qt_error_string(error);
        return false;
    }
    QString decoded;
    bool tooLarge = false;
    if (!BookFileReader::read(file, &decoded, &tooLarge)) {
        openProblem = tooLarge ? tr("文件太大") : tr("读取失败");
        return false;
    }
    file.close();
    openProblem.clear();

    if (parser)
        parser->stop();
    path = filePath;
    name = QFileInfo(filePath).baseName();
    text = std::move(decoded);
    words = text.size();
    opened = true;
    contents.clear();
    loadBookmark();
    keepDefaultOffsetInText();
    loadContents();
    return true;
}

QString Book::openError() const
{
    return openProblem;
}

void Book::close()
{
    if (parser)
        parser->stop();
    contents.clear();
    bookmarks.clear();
    emit bookmarksChanged();
    opened = false;
    // The empty strings of a closed book are empty, not null.
    name = QLatin1String("");
    text = QLatin1String("");
}

void Book::loadContents()
{
    if (!parser) {
        parser = std::make_unique<ParseContentThread>(&text, &contents);
        connect(parser.get(), &QThread::finished, this, &Book::onParseEnd);
    }
    parser->parse(&text);
}

const QList<Content> *Book::getContents() const
{
    return &contents;
}

Content Book::getContentByPosition(int pos) const
{
    return getContentByIndex(getContentIndexByPosition(pos));
}

int Book::getContentIndexByPosition(int pos) const
{
    if (pos < 0 || contents.isEmpty())
        return -1;
    // The list is in ascending offset order: find the first chapter at or
    // after pos, as every page turn does.
    const auto first = std::lower_bound(contents.cbegin(), contents.cend(), pos,
                                        [](const Content &chapter, int p) { return chapter.offset < p; });
    if (first == contents.cend())
        return contents.size() - 1;
    const int k = int(first - contents.cbegin());
    return (first->offset == pos || k == 0) ? k : k - 1;
}

Content Book::getContentByIndex(int index) const
{
    if (index < 0 || index >= contents.size())
        return Content();
    return contents.at(index);
}

QString *Book::getText()
{
    return &text;
}

const QString *Book::getText() const
{
    return &text;
}

int Book::getWords() const
{
    return words;
}

bool Book::hasBook() const
{
    return !text.isEmpty();
}

QString Book::getBookName(bool decorated) const
{
    if (!decorated)
        return name;
    return QObject::tr("《") + name + QObject::tr("》");
}

void Book::onParseEnd()
{
}

QList<Bookmark> *Book::getBookmarks()
{
    return &bookmarks;
}

const QList<Bookmark> *Book::getBookmarks() const
{
    return &bookmarks;
}

int Book::getDefaultOffset() const
{
    return bookmarks.isEmpty() ? 0 : bookmarks.first().getOffset();
}

bool Book::setDefaultOffset(int offset)
{
    return addBookmark(offset, true);
}

bool Book::addBookmark(int offset, bool isAuto)
{
    if (!opened)
        return false;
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
    const BookmarkFile::Outcome outcome = BookmarkWriter::instance().apply(getBookmarkPath(), change, &written);
    if (!outcome.ok()) {
        bookmarkProblemText = describe(outcome.problem, outcome.error);
        return false;
    }
    bookmarkProblemText.clear();
    adoptFileList(written);
    return true;
}

bool Book::deleteBookmark(int index)
{
    if (index >= bookmarks.size() || !opened)
        return false;
    if (index >= 0)
        post(BookmarkFile::Change::Kind::Remove, bookmarks.takeAt(index), index);
    else
        post(BookmarkFile::Change::Kind::Rewrite, Bookmark());
    emit bookmarksChanged();
    return true;
}

void Book::saveBookmark()
{
    if (!opened)
        return;
    post(BookmarkFile::Change::Kind::Rewrite, Bookmark());
}

QString Book::getBookmarkPath() const
{
    return BookmarkFile::pathForBook(path);
}

QString Book::bookmarkError() const
{
    return bookmarkProblemText;
}

void Book::reloadBookmarks()
{
    if (!opened)
        return;
    QList<Bookmark> list;
    const auto result = BookmarkFile::load(getBookmarkPath(), &list);
    if (result == BookmarkFile::LoadResult::Loaded || result == BookmarkFile::LoadResult::Damaged)
        adoptFileList(list);
}

// The file's list, but this reader's own place as record 0: the file's
// record 0 is that of whichever reader of the book turned a page last.
void Book::adoptFileList(const QList<Bookmark> &list)
{
    const bool ownPlace = !bookmarks.isEmpty() && !list.isEmpty();
    const Bookmark place = ownPlace ? bookmarks.first() : Bookmark();
    bookmarks = list;
    if (ownPlace)
        bookmarks[0] = place;
    emit bookmarksChanged();
}

void Book::loadBookmark()
{
    const QString file = getBookmarkPath();
    const QString name = QFileInfo(file).fileName();
    switch (BookmarkFile::load(file, &bookmarks)) {
    case BookmarkFile::LoadResult::Missing:
        storeBookmark(0, true);
        break;
    case BookmarkFile::LoadResult::Damaged:
        tellOnce(toldDamaged, file,
                 tr("书签文件 %1 已损坏：保留了损坏处之前的 %2 条记录，原文件将另存一份（.damaged）")
                     .arg(name)
                     .arg(bookmarks.size()));
        break;
    case BookmarkFile::LoadResult::NotRegular:
        tellOnce(toldUnsaved, file,
                 tr("书签文件 %1 不是普通文件，阅读位置和书签无法保存").arg(name));
        break;
    case BookmarkFile::LoadResult::Unreadable:
        tellOnce(toldUnsaved, file, tr("书签文件 %1 无法读取，阅读位置和书签无法保存").arg(name));
        break;
    case BookmarkFile::LoadResult::Loaded:
        break;
    }
    emit bookmarksChanged();
}

// A position saved for a longer version of the book (or a damaged one)
// would leave the reader outside the text: it is moved onto the nearest
// character, and the file is corrected at once.
void Book::keepDefaultOffsetInText()
{
    if (bookmarks.isEmpty() || text.isEmpty())
        return;
    const int saved = bookmarks.first().getOffset();
    const int kept = std::clamp(saved, 0, int(text.size()) - 1);
    if (kept == saved)
        return;
    storeBookmark(kept, true);
}

Bookmark Book::makeBookmark(int offset, bool isAuto) const
{
    const int index = getContentIndexByPosition(offset);
    const Content chapter = getContentByIndex(index);
    const int summaryStart = (index >= 0 && chapter.offset == offset) ? offset + chapter.title.size() : offset;
    const QString summary = text.mid(summaryStart, 100).trimmed();
    const QString title = isAuto ? chapter.title + autoSaveSuffix() : chapter.title;
    return Bookmark(offset, title, summary);
}

void Book::storeBookmark(int offset, bool isAuto)
{
    const Bookmark bookmark = makeBookmark(offset, isAuto);
    if (isAuto && !bookmarks.isEmpty())
        bookmarks[0] = bookmark;
    else
        bookmarks.append(bookmark);
    post(isAuto ? BookmarkFile::Change::Kind::SetPosition : BookmarkFile::Change::Kind::Append, bookmark);
}

void Book::post(BookmarkFile::Change::Kind kind, const Bookmark &bookmark, int index)
{
    BookmarkFile::Change change;
    change.kind = kind;
    change.bookmark = bookmark;
    change.index = index;
    BookmarkWriter::instance().post(getBookmarkPath(), change);
}

void Book::onWriteFailed(const QString &file, int problem, int error)
{
    tellOnce(toldUnsaved, file,
             tr("无法保存阅读位置和书签（%1）：%2")
                 .arg(QFileInfo(file).fileName(), describe(BookmarkFile::Problem(problem), error)));
}

void Book::tellOnce(QSet<QString> &told, const QString &file, const QString &message)
{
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
    case Problem::Other:
        break;
    }
    return qt_error_string(error);
}
