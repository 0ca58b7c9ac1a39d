#ifndef READER_H
#define READER_H

#include "book/book.h"
#include "characteradvances.h"
#include "chunkwidths.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QRect>
#include <QRectF>
#include <QString>
#include <QVector>

#include <map>
#include <utility>

class QPainter;
class ReaderConfig;

// Shows one page of the book at a time: keeps the reading position, moves it
// by page, chapter or offset, records every move in the book's bookmark file
// and paints the page (or the welcome screen) into the main window.
//
// Positions are kept on a character that exists: an offset from a bookmark
// file written for a longer version of the book, a negative one from a
// damaged file or a jump beyond the text lands on the nearest character, so
// an open book always shows a page and can always be paged back.
class Reader : public QObject
{
    Q_OBJECT

public:
    // The bound that callers pass to calc() when the page may run freely.
    static constexpr int NoEnd = 2147483647;

    explicit Reader(ReaderConfig *config);

    // False (the book shown before left as it was) when the file cannot
    // be opened; Book::openError() says why.
    bool openBook(const QString &path, const QByteArray &encoding = QByteArray());
    // Reads the open book again in another encoding (empty: the one found
    // from the text) and shows the same place: the same character when the
    // text is as long as before, the same share of it otherwise. False, the
    // book left as it was, when it cannot be read.
    bool reopenInEncoding(const QByteArray &encoding);
    void refresh();
    void close();
    // Reads the book's chapters anew when the heading forms chosen in the
    // settings changed since the list was made, and waits for the list.
    void updateContents();

    bool nextPage();
    // Whether nextPage() would turn: a book is open and this is not its last page.
    bool hasNextPage() const;
    bool backPage();
    bool nextChapter();
    bool backChapter();
    void jumpToPosition(int offset);
    // To the page that starts at the first position of that per mille of
    // the text (ReadingProgress), as a chapter jump starts its page; the
    // whole (1000) shows the last page, which ends where the text does.
    void jumpToPermille(int permille);
    // A bookmark at the current page, written behind the window: false
    // without a book, else Book::bookmarkAdded follows.
    bool addBookmark();

    int getCurrentOffset() const;
    int getPageLength() const;
    const QList<int> &getLineLengths() const;
    Book *getBook();
    ReaderConfig *getConfig() const;

    // Where the page's text is laid out and painted: the page rectangle, less
    // the progress line at its foot while that is shown.
    QRect textRect() const;
    // The progress line as painted under the page, or empty while none is
    // shown: the chapter's title (none before the first chapter or before
    // the chapters are found) and the per cent of the text before the page,
    // 100.0% on the last page.
    QString progressText() const;

    void paint(QPainter *painter);

    // Lays out one page of text from start, never past end (exclusive), with
    // the configured font, spacing and page rectangle; returns how many
    // characters fit. With store the page's line lengths (and, when anything
    // fits, the page length) are replaced.
    int calc(const QString &text, int start, int end, bool store);

    // How many leading characters of text fit into rect, wrapped at its width.
    static int rectCanDrawTextWords(QRectF rect, QString &text, QFont &font, int unused);

signals:
    void changed();

private:
    int progressLineHeight() const;
    bool showsProgress() const;
    int clampedOffset(int offset) const;
    void forgetTurns();
    void moveTo(int offset);
    void layOutCurrentPage();
    void paintPage(QPainter *painter) const;
    void paintWelcome(QPainter *painter) const;

    int fitLine(const QString &chunk, int chunkStart, int width, int &probe);
    int startOfPageEndingAt(const QString &text, int end);

    QList<int> m_lineLengths;
    int m_currentOffset = 0;
    int m_pageLength = 0;
    Book m_book;
    ReaderConfig *m_config;

    // The starts of the pages turned forward from, the latest last: going
    // back retraces them exactly, while the layout they were made with lasts.
    QVector<int> m_turnedFrom;
    // The pages shown while going back (start, end), the current one last:
    // turning forward again shows them as they were, until a jump or a new
    // layout.
    QVector<QPair<int, int>> m_shownBack;

    // Going back lays out several pages that end at the same place; their
    // lines mostly start at the same places too, so while it runs the widths
    // measured for a chunk (keyed by start and length) are kept.
    bool m_reusingWidths = false;
    // The advances of the characters that need no shaping, in the page font.
    CharacterAdvances m_advances;
    std::map<std::pair<int, int>, ChunkWidths> m_passWidths;
};

#endif
