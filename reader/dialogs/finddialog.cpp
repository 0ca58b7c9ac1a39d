/*
 * Searches the book for a trimmed keyword and shows the occurrences in a BookPreview that holds
 * the same text. Find, next and back each go through checkAndCleanFormat first; on a new keyword
 * it clears the count and the visited starts, then puts the cursor back where the chosen radio
 * button says the search starts. Occurrences already visited, and after a count every occurrence,
 * are painted as extra selections on the preview's document. These are refreshed just before each
 * viewport paint and whenever the slice moves. m_resultOffset starts at the opening offset and
 * follows each selected occurrence.
 */
#include "finddialog.h"
#include "bookpreview.h"
#include "ui_finddialog.h"

#include <QMessageBox>
#include <QPalette>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The background of highlighted occurrences; the selected one is shown instead through the
// palette's highlight, set below.
const QColor OccurrenceBackground(0xF7FAA5);
const QColor CurrentOccurrence(0xEEDB1A);

// Characters beyond the visible lines that still get their background, so
// that a line scrolled half into view is never painted bare.
constexpr int HighlightMargin = 512;

} // namespace

FindDialog::FindDialog(QString *text, int offset, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::FindDialog>())
    , m_bookText(text ? *text : QString())
    , m_finder(m_bookText)
    , m_resultOffset(offset)
    , m_openingOffset(offset)
{
    m_ui->setupUi(this);

    QPalette palette = m_ui->plainTextEdit->palette();
    // All three groups get the same highlight, so the current occurrence looks alike whether or
    // not the dialog has focus.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Highlight, CurrentOccurrence);
        palette.setColor(group, QPalette::HighlightedText, Qt::black);
    }
    m_ui->plainTextEdit->setPalette(palette);
    // Lets eventFilter refresh the highlights before each paint of the viewport.
    m_ui->plainTextEdit->viewport()->installEventFilter(this);
    m_ui->plainTextEdit->setBook(m_bookText);
    // Highlights are set up on the slice's document, which a moved slice
    // replaces.
    connect(m_ui->plainTextEdit, &BookPreview::sliceMoved, this, [this] { refreshHighlights(true); });

    m_ui->rb_from_cur->setChecked(true);
    m_ui->et_keyword->setFocus();
}

FindDialog::~FindDialog() = default;

// A change of the preview's width after the text is in lays out every
// paragraph again. So the text goes in once the preview has its final size,
// when the dialog shows. Any step taken before that loads it at once.
void FindDialog::ensurePreviewLoaded()
{
    if (m_previewLoaded)
        return;
    m_previewLoaded = true;
    m_ui->plainTextEdit->bringIntoSlice(m_openingOffset, true);
    // Coming in from the end leaves the reading position near the top.
    on_rb_from_cur_clicked();
}

void FindDialog::showEvent(QShowEvent *event)
{
    ensurePreviewLoaded();
    QDialog::showEvent(event);
}

QString FindDialog::keyword() const
{
    return m_ui->et_keyword->text().trimmed();
}

void FindDialog::placeCursor(int position)
{
    BookPreview *preview = m_ui->plainTextEdit;
    // A position outside 0 to the book's length only drops the selection and leaves the cursor
    // where it is.
    if (position >= 0 && position <= preview->bookLength())
        preview->setBookCursor(position, position);
    else
        preview->clearBookSelection();
}

void FindDialog::checkAndCleanFormat()
{
    ensurePreviewLoaded();
    const QString current = keyword();
    // The same trimmed keyword keeps the count, the visited starts and the highlights, so next and
    // back carry on from the cursor.
    if (current == m_lastKeyword)
        return;
    m_lastKeyword = current;
    m_ui->tv_count->setText(QStringLiteral("0"));
    m_finder.setKeyword(current);
    m_counted = false;
    m_visited.clear();
    // With nothing counted or visited, the forced refresh clears every highlight.
    refreshHighlights(true);
    if (m_ui->rb_from_cur->isChecked())
        on_rb_from_cur_clicked();
    else
        placeCursor(0);
}

void FindDialog::on_rb_from_cur_clicked()
{
    ensurePreviewLoaded();
    BookPreview *preview = m_ui->plainTextEdit;
    preview->bringIntoSlice(m_openingOffset, true);
    QTextCursor cursor = preview->textCursor();
    // Moving to the document's end first means the placement below brings the opening offset in
    // from below, near the top of the view.
    cursor.movePosition(QTextCursor::End);
    preview->setTextCursor(cursor);
    placeCursor(m_openingOffset);
}

void FindDialog::on_rb_from_begin_clicked()
{
    ensurePreviewLoaded();
    placeCursor(0);
}

void FindDialog::on_btn_find_clicked()
{
    checkAndCleanFormat();
    const int count = m_finder.countAll();
    // Set on every click, so highlights then cover every occurrence in view, not just the visited
    // ones.
    m_counted = true;
    refreshHighlights(true);
    m_ui->tv_count->setText(QString::number(count));
    repaint();
    if (count > 0)
        on_btn_next_clicked();
    else
        QMessageBox::information(this, tr("提示"), tr("没有找到关键词"), QMessageBox::Ok);
}

void FindDialog::on_btn_next_clicked()
{
    checkAndCleanFormat();
    // Searching from the selection's end keeps the occurrence already selected from being found
    // again; back searches before cursorStart for the same reason.
    const int found = m_finder.nextFrom(m_ui->plainTextEdit->cursorEnd());
    if (found < 0) {
        QMessageBox::information(this, tr("提示"), tr("别点了，后边没了"), QMessageBox::Ok);
        return;
    }
    selectOccurrence(found);
}

void FindDialog::on_btn_back_clicked()
{
    checkAndCleanFormat();
    const int found = m_finder.previousBefore(m_ui->plainTextEdit->cursorStart());
    if (found < 0) {
        QMessageBox::information(this, tr("提示"), tr("别点了，到头了"), QMessageBox::Ok);
        return;
    }
    selectOccurrence(found);
}

void FindDialog::selectOccurrence(int start)
{
    m_visited.insert(start);
    // setBookCursor loads a slice around the occurrence if needed and scrolls it into view.
    m_ui->plainTextEdit->setBookCursor(start, start + m_finder.keywordLength());
    refreshHighlights(true);
    m_ui->plainTextEdit->repaint();
    m_resultOffset = start;
}

void FindDialog::on_et_keyword_textChanged(const QString &text)
{
    // Only an emptied field resets at once; other edits take effect at the next find, next or
    // back.
    if (text.isEmpty())
        checkAndCleanFormat();
}

void FindDialog::on_btn_goto_clicked()
{
    accept();
}

std::pair<int, int> FindDialog::visibleRange() const
{
    const BookPreview *preview = m_ui->plainTextEdit;
    const auto shown = preview->visibleRange();
    // Example: in view 1000 to 1400, slice 800 to 5000, the range is 800 to 1912.
    return {std::max(preview->sliceStart(), shown.first - HighlightMargin),
            std::min(preview->sliceEnd(), shown.second + HighlightMargin)};
}

void FindDialog::refreshHighlights(bool force)
{
    if (!m_counted && m_visited.empty()) {
        // The -1 range marks highlights as cleared, so later unforced calls skip clearing again.
        if (force || m_highlightedRange.first >= 0)
            m_ui->plainTextEdit->setExtraSelections({});
        m_highlightedRange = {-1, -1};
        return;
    }
    const std::pair<int, int> range = visibleRange();
    // Unforced calls from paints redo nothing while the range is unchanged.
    if (!force && range == m_highlightedRange)
        return;
    m_highlightedRange = range;

    const int length = m_finder.keywordLength();
    // Starting at range.first - length + 1 catches an occurrence that begins before the range but
    // reaches into it; with length 3 and range.first 100, starts from 98 count.
    std::set<int> starts(m_visited.lower_bound(range.first - length + 1), m_visited.lower_bound(range.second));
    if (m_counted) {
        const QVector<int> series = m_finder.seriesWithin(range.first, range.second);
        starts.insert(series.cbegin(), series.cend());
    }

    QList<QTextEdit::ExtraSelection> selections;
    QTextCharFormat format;
    format.setBackground(OccurrenceBackground);
    const BookPreview *preview = m_ui->plainTextEdit;
    QTextCursor cursor(preview->document());
    for (const int start : starts) {
        // Occurrences not wholly within the slice are skipped, since their document positions
        // would fall outside the document.
        if (!preview->inSlice(start) || !preview->inSlice(start + length))
            continue;
        cursor.setPosition(preview->toDocument(start));
        cursor.setPosition(preview->toDocument(start + length), QTextCursor::KeepAnchor);
        selections.append({cursor, format});
    }
    m_ui->plainTextEdit->setExtraSelections(selections);
}

bool FindDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_ui->plainTextEdit->viewport()) {
        // Scrolling, resizing and relayout all end in a paint of the viewport:
        // the visible occurrences are brought up to date just before it.
        if (event->type() == QEvent::Paint)
            refreshHighlights(false);
    }
    // The paint is passed on and still happens, now with the refreshed highlights.
    return QDialog::eventFilter(watched, event);
}
