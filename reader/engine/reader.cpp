#include "reader.h"
#include "linebreakrules.h"
#include "progressline.h"
#include "readingprogress.h"

#include "config/readerconfig.h"

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

#include <algorithm>

namespace {

const QString FullWidthProbe(QChar(0x4E00)); // "一", measured with the letter spacing
const QChar LineFeed('\n');

// The widest count of leading chunk characters whose width stays within
// width, found by stepping from the count the previous line ended with:
// running text keeps a similar count per line, so only a few measurements
// are needed.
//
// A count carried over from a line of narrow characters can cover the whole
// next chunk; that chunk is measured too, because full-width characters
// after a run of narrow ones would otherwise be taken at up to twice the
// page width and painted beyond the page.
int fitWidths(const ChunkWidths &widths, int chunkLength, int width, int &probe)
{
    int previous = 0;
    for (;;) {
        const int n = std::min(probe, chunkLength);
        const int w = widths.advance(n);
        if (n == chunkLength && w <= width)
            return n;
        if (w == width)
            return n;
        if (w < width) {
            if (previous == n + 1)
                return n;
            probe = n + 1;
        } else {
            if (previous == n - 1)
                return n - 1;
            probe = n - 1;
        }
        previous = n;
    }
}

// A font whose "一" has no advance (or a negative letter spacing that eats
// it) would leave the chunk length undefined; the average character width,
// or a single pixel, bounds the chunk instead.
int fullWidthAdvance(const QFontMetrics &metrics)
{
    const int advance = metrics.horizontalAdvance(FullWidthProbe);
    if (advance > 0)
        return advance;
    return std::max(1, metrics.averageCharWidth());
}

} // namespace

Reader::Reader(ReaderConfig *config)
    : m_config(config)
{
    // The chapter's title joins the progress line once the chapters are found.
    connect(&m_book, &Book::contentsChanged, this, [this] {
        if (showsProgress())
            emit changed();
    });
}

bool Reader::openBook(const QString &path, const QByteArray &encoding)
{
    m_book.setMoreHeadings(m_config->moreHeadings);
    if (!m_book.open(path, encoding))
        return false;
    forgetTurns();
    m_pageLength = 0;
    // A position at or past the end (the file has become shorter) opens on
    // the last full page, as a jump to the end does, not on a blank one.
    if (m_book.getDefaultOffset() >= m_book.getText()->length()) {
        jumpToPermille(ReadingProgress::Whole);
        return true;
    }
    m_currentOffset = clampedOffset(m_book.getDefaultOffset());
    layOutCurrentPage();
    emit changed();
    return true;
}

bool Reader::reopenInEncoding(const QByteArray &encoding)
{
    if (!m_book.hasBook())
        return false;
    const QString path = m_book.getPath();
    const qint64 offset = m_currentOffset;
    const qint64 before = m_book.getWords();
    if (!m_book.open(path, encoding))
        return false;
    const qint64 after = m_book.getWords();
    const qint64 place = after == before || before == 0 ? offset : offset * after / before;
    forgetTurns();
    m_pageLength = 0;
    moveTo(int(std::min(place, std::max<qint64>(0, after - 1))));
    return true;
}

void Reader::refresh()
{
    forgetTurns();
    layOutCurrentPage();
    emit changed();
}

void Reader::updateContents()
{
    if (m_book.setMoreHeadings(m_config->moreHeadings))
        m_book.waitForContents();
}

void Reader::close()
{
    forgetTurns();
    m_book.close();
    m_currentOffset = 0;
    m_pageLength = 0;
    emit changed();
}

bool Reader::hasNextPage() const
{
    return m_book.hasBook() && m_pageLength > 0 && m_currentOffset + m_pageLength < m_book.getWords();
}

bool Reader::nextPage()
{
    if (!hasNextPage())
        return false;
    const int from = m_currentOffset;
    const int to = m_currentOffset + m_pageLength;
    // Forward again over pages shown on the way back: each comes back as it
    // was shown, ending where the next one began, so that the reader
    // retraces the steps instead of drifting past them.
    if (!m_shownBack.isEmpty() && m_shownBack.last() == qMakePair(from, to))
        m_shownBack.removeLast();
    else
        m_shownBack.clear();
    if (!m_shownBack.isEmpty() && m_shownBack.last().first == to) {
        m_currentOffset = to;
        m_book.setDefaultOffset(m_currentOffset);
        calc(*m_book.getText(), to, m_shownBack.last().second, true);
        emit changed();
    } else {
        m_shownBack.clear();
        moveTo(to);
    }
    m_turnedFrom.append(from);
    return true;
}

bool Reader::backPage()
{
    if (!m_book.hasBook() || m_currentOffset <= 0)
        return false;

    const QString &text = *m_book.getText();
    const int current = m_currentOffset;
    // The page this one was turned to from is the way back, as long as it
    // still ends here; otherwise the layout changed and the starts
    // remembered with it are of no use.
    int start = -1;
    if (!m_turnedFrom.isEmpty()) {
        const int from = m_turnedFrom.takeLast();
        if (from < current && from + calc(text, from, current, true) == current)
            start = from;
        else
            forgetTurns();
    }
    if (start < 0) {
        start = startOfPageEndingAt(text, current);
        calc(text, start, current, true);
    }

    if (!m_shownBack.isEmpty() && m_shownBack.last().first != current)
        m_shownBack.clear();
    m_shownBack.append(qMakePair(start, current));
    m_currentOffset = start;
    m_book.setDefaultOffset(m_currentOffset);
    emit changed();
    return true;
}

// The fullest page that ends exactly at end: the earliest start whose page,
// laid out freely, reaches end. A page starting later ends no earlier, so
// the starts that reach end are bracketed (the last that falls short below,
// the first known to reach above) and the bracket is narrowed until the two
// meet. An estimate a page and a quarter back (judged by the page shown),
// then steps that keep the characters that fell short, usually bracket it
// closely.
int Reader::startOfPageEndingAt(const QString &text, int end)
{
    m_reusingWidths = true;
    const auto fitted = [&](int start) { return calc(text, start, end, false); };
    // A page holds at least one character, so the start just before end
    // reaches it.
    int reaching = end - 1;
    int fallsShort = -1;
    int step = std::max(m_pageLength + m_pageLength / 4, 1);
    int probe = end - step;
    while (fallsShort < 0) {
        if (probe <= 0) {
            if (fitted(0) >= end) {
                reaching = 0;
                break;
            }
            fallsShort = 0;
            break;
        }
        const int fit = fitted(probe);
        if (probe + fit >= end) {
            reaching = probe;
            step *= 2;
            probe = end - step;
            continue;
        }
        fallsShort = probe;
        // The same number of characters ending at end, while that still
        // falls short and improves the bracket.
        for (int next = end - fit; next > fallsShort && next < reaching;) {
            const int nextFit = fitted(next);
            if (next + nextFit >= end) {
                reaching = next;
                break;
            }
            fallsShort = next;
            next = end - nextFit;
        }
    }
    // The steps above mostly land just past the earliest start: look for it
    // close below first, in growing steps.
    for (int step = 1; fallsShort >= 0 && reaching - step > fallsShort; step *= 2) {
        const int below = reaching - step;
        if (below + fitted(below) < end) {
            fallsShort = below;
            break;
        }
        reaching = below;
    }
    while (fallsShort >= 0 && reaching - fallsShort > 1) {
        const int middle = fallsShort + (reaching - fallsShort) / 2;
        if (middle + fitted(middle) >= end)
            reaching = middle;
        else
            fallsShort = middle;
    }
    m_reusingWidths = false;
    m_passWidths.clear();
    return reaching;
}

bool Reader::nextChapter()
{
    if (!m_book.hasBook())
        return false;
    const Content chapter = m_book.getContentByIndex(m_book.getContentIndexByPosition(m_currentOffset) + 1);
    if (!chapter.valid)
        return false;
    forgetTurns();
    moveTo(chapter.offset);
    return true;
}

bool Reader::backChapter()
{
    if (!m_book.hasBook())
        return false;
    const Content chapter = m_book.getContentByIndex(m_book.getContentIndexByPosition(m_currentOffset) - 1);
    if (!chapter.valid)
        return false;
    forgetTurns();
    moveTo(chapter.offset);
    return true;
}

void Reader::jumpToPosition(int offset)
{
    if (!m_book.hasBook()) {
        // A closed book keeps its path: recording here would overwrite its
        // bookmark file with an empty list.
        m_currentOffset = 0;
        emit changed();
        return;
    }
    forgetTurns();
    moveTo(offset);
}

void Reader::jumpToPermille(int permille)
{
    if (!m_book.hasBook()) {
        jumpToPosition(0);
        return;
    }
    const QString &text = *m_book.getText();
    const int position = ReadingProgress::positionAt(permille, text.length());
    forgetTurns();
    moveTo(position < text.length() ? position : startOfPageEndingAt(text, text.length()));
}

bool Reader::addBookmark()
{
    // Without an open book the closed book's file would be overwritten.
    if (!m_book.hasBook())
        return false;
    return m_book.requestBookmark(m_currentOffset);
}

int Reader::getCurrentOffset() const
{
    return m_currentOffset;
}

int Reader::getPageLength() const
{
    return m_pageLength;
}

const QList<int> &Reader::getLineLengths() const
{
    return m_lineLengths;
}

Book *Reader::getBook()
{
    return &m_book;
}

ReaderConfig *Reader::getConfig() const
{
    return m_config;
}

// What the progress line takes from the foot of the page, 0 when it is not
// shown: a page too low for the line and one line of text gives it all to
// the text. A shown line always takes something (its gap at least).
int Reader::progressLineHeight() const
{
    if (!m_config->showProgress || !m_book.hasBook())
        return 0;
    const int line = ProgressLine(m_config->font, m_config->lineSpace).height();
    return m_config->pageRect.height() >= line + QFontMetrics(m_config->font).height() ? line : 0;
}

bool Reader::showsProgress() const
{
    return progressLineHeight() > 0;
}

QRect Reader::textRect() const
{
    return m_config->pageRect.adjusted(0, 0, 0, -progressLineHeight());
}

QString Reader::progressText() const
{
    if (!showsProgress() || m_lineLengths.isEmpty())
        return QString();
    const int length = m_book.getText()->length();
    const bool lastPage = m_currentOffset + m_pageLength >= length;
    const int permille = lastPage ? ReadingProgress::Whole : ReadingProgress::permilleAt(m_currentOffset, length);
    const Content chapter = m_book.getContentByPosition(m_currentOffset);
    // Text before the first heading belongs to no chapter.
    const QString title = chapter.valid && chapter.offset <= m_currentOffset ? chapter.title : QString();
    return ProgressLine(m_config->font, m_config->lineSpace).text(title, permille, m_config->pageRect.width());
}

// A jump or a new layout makes the pages remembered on the way of no use.
void Reader::forgetTurns()
{
    m_turnedFrom.clear();
    m_shownBack.clear();
}

int Reader::clampedOffset(int offset) const
{
    const int length = m_book.hasBook() ? m_book.getText()->length() : 0;
    if (length == 0)
        return 0;
    return std::clamp(offset, 0, length - 1);
}

void Reader::moveTo(int offset)
{
    m_currentOffset = clampedOffset(offset);
    m_book.setDefaultOffset(m_currentOffset);
    layOutCurrentPage();
    emit changed();
}

void Reader::layOutCurrentPage()
{
    if (m_book.hasBook())
        calc(*m_book.getText(), m_currentOffset, NoEnd, true);
}

int Reader::calc(const QString &text, int start, int end, bool store)
{
    if (text.isEmpty())
        return 0;

    const QFontMetrics metrics(m_config->font);
    const int lineHeight = metrics.height();
    const int lineSpace = m_config->lineSpace;
    const QRect page = textRect();
    const int width = std::max(0, page.width());
    const int height = page.height();
    // A hand-edited negative line space must not divide by zero. A page
    // too low for one line, or too narrow for one character, still shows
    // one (clipped when painted): otherwise the reader could not move.
    const int pitch = lineHeight + lineSpace;
    const int maxLines = std::max(1, pitch > 0 ? (height + lineSpace) / pitch : 0);

    if (store)
        m_lineLengths.clear();
    m_advances.useFont(m_config->font);

    const int chunkLength = std::max(1, 2 * (width / fullWidthAdvance(metrics)));

    const qint64 limit = qint64(end) - start;
    int consumed = 0;
    int lines = 0;
    int probe = 0;
    int result = 0;
    for (;;) {
        const QString chunk = text.mid(start + consumed, chunkLength);
        if (chunk.isEmpty()) {
            result = consumed;
            break;
        }
        int fit = std::max(1, fitLine(chunk, start + consumed, width, probe));
        const int lineFeed = int(QStringView(chunk).left(fit).indexOf(LineFeed));
        if (lineFeed >= 0)
            fit = lineFeed + 1;
        else if (m_config->punctuationRules)
            fit = LineBreakRules::keptLength(text, start + consumed, fit);
        qint64 lineEnd = qint64(consumed) + fit;
        if (lineEnd > limit) {
            lineEnd = limit;
            fit = int(limit - consumed);
        }
        if (store)
            m_lineLengths.append(fit);
        if (lineEnd >= limit) {
            result = int(lineEnd);
            break;
        }
        ++lines;
        consumed = int(lineEnd);
        probe = fit;
        if (lines == maxLines) {
            result = consumed;
            break;
        }
    }

    if (store && result != 0)
        m_pageLength = result;
    return result;
}

int Reader::fitLine(const QString &chunk, int chunkStart, int width, int &probe)
{
    if (!m_reusingWidths) {
        return fitWidths(ChunkWidths(chunk, m_config->font, &m_advances), chunk.length(), width, probe);
    }
    const auto key = std::make_pair(chunkStart, int(chunk.length()));
    auto known = m_passWidths.find(key);
    if (known == m_passWidths.end()) {
        known = m_passWidths.emplace(key, ChunkWidths(chunk, m_config->font, &m_advances)).first;
    }
    const int fit = fitWidths(known->second, chunk.length(), width, probe);
    known->second.releaseShaping();
    return fit;
}

int Reader::rectCanDrawTextWords(QRectF rect, QString &text, QFont &font, int)
{
    const int lineSpacing = QFontMetrics(font).lineSpacing();
    QTextLayout layout(text, font);
    int counted = 0;
    layout.beginLayout();
    for (int line = 0;; ++line) {
        QTextLine textLine = layout.createLine();
        if (!textLine.isValid())
            break;
        textLine.setLineWidth(rect.width());
        // The first line always counts, even in a rectangle lower than it.
        if (line > 0 && (line + 1) * lineSpacing > rect.height())
            break;
        counted += textLine.textLength();
    }
    layout.endLayout();
    return counted;
}

void Reader::paint(QPainter *painter)
{
    painter->save();
    if (!m_lineLengths.isEmpty() && m_book.hasBook())
        paintPage(painter);
    else
        paintWelcome(painter);
    painter->restore();
}

void Reader::paintPage(QPainter *painter) const
{
    const QString progress = progressText();
    if (!progress.isEmpty()) {
        ProgressLine(m_config->font, m_config->lineSpace)
            .paint(painter, m_config->pageRect, progress, m_config->textColor);
    }

    const QRect page = textRect();
    // A page too small for its one line shows what fits of it.
    painter->setClipRect(page, Qt::IntersectClip);
    painter->setFont(m_config->font);
    painter->setPen(m_config->textColor);
    const QFontMetrics metrics = painter->fontMetrics();
    const QString &text = *m_book.getText();
    const qreal x = page.left();
    qreal y = page.top() + metrics.ascent();
    int offset = m_currentOffset;
    for (const int length : m_lineLengths) {
        QString line = text.mid(offset, length);
        // The line feed that ends a line belongs to it but shows nothing.
        if (line.endsWith(LineFeed))
            line.chop(1);
        painter->drawText(QPointF(x, y), line);
        y += metrics.height() + m_config->lineSpace;
        offset += length;
    }
}

void Reader::paintWelcome(QPainter *painter) const
{
    const QRect &page = m_config->pageRect;
    const int left = page.left();
    const int top = page.top();
    const int right = page.right();
    const int bottom = page.bottom();
    const int width = right - left + 1;
    const int halfHeight = (bottom - top + 1) / 2;

    // Qt ignores a point size below 1; skipping it spares the warning.
    QFont font = painter->font();
    const auto setPointSize = [&](int size) {
        if (size > 0)
            font.setPointSize(size);
        painter->setFont(font);
    };

    setPointSize(width / 20);
    painter->drawText(QRect(QPoint(left, top), QPoint(right, top + halfHeight - 6)),
                      Qt::AlignHCenter | Qt::AlignBottom, tr("墨隐阅读器"));

    const int centre = (left + right) / 2;
    const int x1 = int(centre / 1.7);
    const int x2 = int(width - centre / 1.7);
    const int y = (top + bottom) / 2;
    painter->drawLine(x1, y, x2, y);
    painter->drawLine(x1, y + 3, x2, y + 3);

    const QRect lower(QPoint(left, halfHeight + 8), QPoint(right, 2 * halfHeight - 3));
    setPointSize(width / 45);
    painter->drawText(lower, Qt::AlignHCenter | Qt::AlignTop, tr("小巧 ▪ 简洁 ▪ 好用"));

    setPointSize(width / 60);
    painter->setPen(QColor(0x808080));
    painter->drawText(lower, Qt::AlignHCenter | Qt::AlignBottom, tr("点击鼠标右键开始享用"));

    painter->drawRect(page);
}
