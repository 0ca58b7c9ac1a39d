#include "book.h"
#include "bookmarkwriter.h"

#include "bookmarkfile.h"
#include "bookfilereader.h"

#include <QFile>
#include <QFileInfo>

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
    QFile file(filePath);
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        return false;
    QString decoded;
    if (!BookFileReader::read(file, &decoded))
        return false;
    file.close();

    if (parser)
        parser->stop();
    path = filePath;
    name = QFileInfo(filePath).baseName();
    text = std::move(decoded);
    words = text.size();
    opened = true;
    contents.clear();
    loadBookmark();
    loadContents();
    return true;
}

void Book::close()
{
    if (parser)
        parser->stop();
    contents.clear();
    bookmarks.clear();
    emit bookmarksChanged();
    opened = false;
    bookmarkFileDamaged = false;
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
    storeBookmark(offset, isAuto);
    emit bookmarksChanged();
    saveBookmark();
    return true;
}

bool Book::deleteBookmark(int index)
{
    if (index >= bookmarks.size() || !opened)
        return false;
    if (index >= 0)
        bookmarks.removeAt(index);
    emit bookmarksChanged();
    saveBookmark();
    return true;
}

void Book::saveBookmark()
{
    if (!opened)
        return;
    writeBookmarkFile();
}

QString Book::getBookmarkPath() const
{
    return BookmarkFile::pathForBook(path);
}

void Book::loadBookmark()
{
    bookmarkFileDamaged = false;
    switch (BookmarkFile::load(getBookmarkPath(), &bookmarks)) {
    case BookmarkFile::LoadResult::Missing:
        storeBookmark(0, true);
        writeBookmarkFile();
        break;
    case BookmarkFile::LoadResult::Damaged:
        bookmarkFileDamaged = true;
        break;
    case BookmarkFile::LoadResult::Loaded:
        break;
    }
    emit bookmarksChanged();
}

void Book::storeBookmark(int offset, bool isAuto)
{
    const int index = getContentIndexByPosition(offset);
    const Content chapter = getContentByIndex(index);
    const int summaryStart = (index >= 0 && chapter.offset == offset) ? offset + chapter.title.size() : offset;
    const QString summary = text.mid(summaryStart, 100).trimmed();
    const QString title = isAuto ? chapter.title + autoSaveSuffix() : chapter.title;
    const Bookmark bookmark(offset, title, summary);
    if (isAuto && !bookmarks.isEmpty())
        bookmarks[0] = bookmark;
    else
        bookmarks.append(bookmark);
}

void Book::writeBookmarkFile()
{
    const QString file = getBookmarkPath();
    if (bookmarkFileDamaged) {
        if (!BookmarkFile::moveAside(file))
            return;
        bookmarkFileDamaged = false;
    }
    BookmarkWriter::instance().post(file, bookmarks);
}
