#include "bookpreview.h"

#include <QFontMetrics>
#include <QPlainTextDocumentLayout>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTimer>

#include <algorithm>

namespace {

// Large enough that the slice moves seldom and that the books people keep
// open beside the reader are held whole; small enough to load in a few
// milliseconds.
constexpr int DefaultSliceLength = 1 << 19;

bool hasMoreLinesThan(const QString &text, int lines)
{
    int found = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('\n') && ++found >= lines)
            return true;
    }
    return false;
}

} // namespace

BookPreview::BookPreview(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_sliceLength(DefaultSliceLength)
    , m_bookBar(new QScrollBar(Qt::Vertical, this))
{
    m_bookBar->hide();
    // Some of the text edit's own scrolling (by pages, to the cursor) moves
    // its scroll bar with signals blocked; every scroll asks for an update.
    connect(this, &QPlainTextEdit::updateRequest, this, [this](const QRect &, int dy) {
        if (dy != 0)
            followScrolling();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &BookPreview::followScrolling);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &BookPreview::followScrolling);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &BookPreview::followCursor);
    connect(this, &QPlainTextEdit::selectionChanged, this, &BookPreview::followCursor);
    connect(m_bookBar, &QScrollBar::actionTriggered, this, &BookPreview::bookBarAction);
    connect(m_bookBar, &QScrollBar::valueChanged, this, &BookPreview::bookBarMoved);
}

void BookPreview::setBook(const QString &text)
{
    m_book = text;
    m_loaded = false;
    m_sliceStart = m_sliceEnd = 0;
    m_anchor = m_position = 0;
}

// A slice starts and ends at line boundaries where one lies near enough, so
// that its first and last lines show whole.
void BookPreview::loadSlice(int around)
{
    const int length = bookLength();
    around = std::clamp(around, 0, length);
    int from = std::clamp(around - m_sliceLength / 2, 0, std::max(0, length - m_sliceLength));
    if (from > 0) {
        const int lineStart = int(m_book.indexOf(QLatin1Char('\n'), from - 1)) + 1;
        if (lineStart > 0 && lineStart <= around && lineStart - from < m_sliceLength / 4)
            from = lineStart;
        else if (m_book.at(from).isLowSurrogate())
            ++from;
    }
    int to = std::min(length, from + m_sliceLength);
    if (to < length) {
        const int lineEnd = int(m_book.lastIndexOf(QLatin1Char('\n'), to - 1)) + 1;
        if (lineEnd > around && to - lineEnd < m_sliceLength / 4)
            to = lineEnd;
        else if (m_book.at(to - 1).isHighSurrogate())
            --to;
    }

    m_moving = true;
    m_sliceStart = from;
    m_sliceEnd = to;
    m_loaded = true;
    if (holdsWholeBook()) {
        // A change of width after the text is in lays out every paragraph
        // again: the scroll bar is there from the start when it will be needed.
        const int visibleLines = viewport()->height() / std::max(1, QFontMetrics(font()).lineSpacing()) + 1;
        setVerticalScrollBarPolicy(hasMoreLinesThan(m_book, visibleLines) ? Qt::ScrollBarAlwaysOn
                                                                           : Qt::ScrollBarAsNeeded);
    } else {
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    placeBookBar();
    // One paragraph a line, as in a text edit holding the whole book: lines
    // joined into longer paragraphs would scroll by other steps.
    document()->setUndoRedoEnabled(false);
    setPlainText(m_book.mid(from, to - from));
    if (inSlice(m_anchor) && inSlice(m_position)) {
        QTextCursor cursor(document());
        cursor.setPosition(toDocument(m_anchor));
        cursor.setPosition(toDocument(m_position), QTextCursor::KeepAnchor);
        setTextCursor(cursor);
    }
    m_moving = false;
    emit sliceMoved();
}

void BookPreview::bringIntoSlice(int position, bool fromBelow)
{
    const int margin = m_sliceLength / 4;
    const bool wellInside = m_loaded && inSlice(position) && (m_sliceStart == 0 || position >= m_sliceStart + margin)
                            && (m_sliceEnd == bookLength() || position <= m_sliceEnd - margin);
    if (wellInside)
        return;
    // The view comes from where it was, as it would in a preview of the
    // whole book: from above a later position, from below an earlier one.
    fromBelow = fromBelow || (m_loaded && position < visibleRange().first);
    loadSlice(position);
    m_moving = true;
    QScrollBar *bar = verticalScrollBar();
    bar->setValue(fromBelow ? bar->maximum() : 0);
    m_moving = false;
    syncBookBar();
}

void BookPreview::setBookCursor(int anchor, int position)
{
    bringIntoSlice(position);
    bringIntoSlice(anchor);
    m_anchor = anchor;
    m_position = position;
    QTextCursor cursor(document());
    cursor.setPosition(std::clamp(toDocument(anchor), 0, document()->characterCount() - 1));
    cursor.setPosition(std::clamp(toDocument(position), 0, document()->characterCount() - 1), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

void BookPreview::clearBookSelection()
{
    setBookCursor(m_position, m_position);
}

void BookPreview::followCursor()
{
    if (m_moving)
        return;
    const QTextCursor cursor = textCursor();
    m_anchor = toBook(cursor.anchor());
    m_position = toBook(cursor.position());
}

std::pair<int, int> BookPreview::visibleRange() const
{
    if (!m_loaded)
        return {0, 0};
    const QRect area = viewport()->rect();
    return {toBook(cursorForPosition(area.topLeft()).position()), toBook(cursorForPosition(area.bottomRight()).position())};
}

// Scrolling near an end of the slice moves the slice on, keeping the same
// line at the top. The text edit may be scrolling in the middle of a change
// of its own, so the slice is replaced only after it.
void BookPreview::followScrolling()
{
    if (m_moving || !m_loaded)
        return;
    syncBookBar();
    if (!m_resliceQueued && nearSliceEnd()) {
        m_resliceQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_resliceQueued = false;
            if (m_moving || !nearSliceEnd())
                return;
            const int top = visibleRange().first;
            loadSlice(top);
            showAtTop(top);
            syncBookBar();
        });
    }
}

bool BookPreview::nearSliceEnd() const
{
    if (holdsWholeBook())
        return false;
    const auto range = visibleRange();
    const int margin = m_sliceLength / 8;
    return (m_sliceStart > 0 && range.first < m_sliceStart + margin)
           || (m_sliceEnd < bookLength() && range.second > m_sliceEnd - margin);
}

void BookPreview::showAtTop(int position)
{
    const bool moving = m_moving;
    m_moving = true;
    const QTextBlock block = document()->findBlock(std::clamp(toDocument(position), 0, document()->characterCount() - 1));
    // Paragraphs not yet laid out count as one line each, and the scroll
    // range with them: the lines from here on to a screenful below are laid
    // out and the range told, so that the wanted top line lies within it.
    if (auto *layout = qobject_cast<QPlainTextDocumentLayout *>(document()->documentLayout())) {
        const int wanted = 2 * (viewport()->height() / std::max(1, fontMetrics().lineSpacing()) + 1);
        int lines = 0;
        for (QTextBlock next = block; next.isValid() && lines < wanted; next = next.next()) {
            layout->ensureBlockLayout(next);
            lines += std::max(1, next.lineCount());
        }
        emit layout->documentSizeChanged(layout->documentSize());
    }
    const QTextLine line = block.layout()->lineForTextPosition(toDocument(position) - block.position());
    verticalScrollBar()->setValue(block.firstLineNumber() + (line.isValid() ? line.lineNumber() : 0));
    m_moving = moving;
}

// The book's scroll bar counts characters: its value is the first one in
// view, its page the characters in view.
void BookPreview::syncBookBar()
{
    if (holdsWholeBook() || !m_loaded)
        return;
    const auto range = visibleRange();
    const int shown = std::max(1, range.second - range.first + 1);
    const int lines = std::max(1, viewport()->height() / std::max(1, fontMetrics().lineSpacing()));
    const QSignalBlocker blocker(m_bookBar);
    if (!m_bookBar->isSliderDown()) {
        m_bookBar->setRange(0, std::max(0, bookLength() - 1));
        m_bookBar->setPageStep(shown);
        m_bookBar->setSingleStep(std::max(1, shown / lines));
        m_bookBar->setValue(range.first);
    }
}

// Steps by line and by page are the text edit's own, so that they move by
// whole lines as in a preview of the whole book.
void BookPreview::bookBarAction(int action)
{
    switch (action) {
    case QAbstractSlider::SliderSingleStepAdd:
    case QAbstractSlider::SliderSingleStepSub:
    case QAbstractSlider::SliderPageStepAdd:
    case QAbstractSlider::SliderPageStepSub:
        verticalScrollBar()->triggerAction(QAbstractSlider::SliderAction(action));
        m_bookBar->setSliderPosition(visibleRange().first);
        break;
    default:
        break;
    }
}

void BookPreview::bookBarMoved(int value)
{
    if (m_moving || !m_loaded || value == visibleRange().first)
        return;
    const int margin = m_sliceLength / 4;
    if (!inSlice(value) || (m_sliceStart > 0 && value < m_sliceStart + margin)
        || (m_sliceEnd < bookLength() && value > m_sliceEnd - margin))
        loadSlice(value);
    showAtTop(value);
    syncBookBar();
}

void BookPreview::placeBookBar()
{
    if (holdsWholeBook()) {
        m_bookBar->hide();
        setViewportMargins(0, 0, 0, 0);
        return;
    }
    const int width = m_bookBar->sizeHint().width();
    setViewportMargins(0, 0, width, 0);
    const QRect area = contentsRect();
    m_bookBar->setGeometry(area.right() - width + 1, area.top(), width, area.height());
    m_bookBar->show();
}

void BookPreview::resizeEvent(QResizeEvent *event)
{
    QPlainTextEdit::resizeEvent(event);
    if (m_loaded) {
        placeBookBar();
        syncBookBar();
    }
}
