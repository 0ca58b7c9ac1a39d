#ifndef BOOKPREVIEW_H
#define BOOKPREVIEW_H

#include <QPlainTextEdit>
#include <QString>

#include <utility>

class QScrollBar;

// A read-only view of a book that holds only a slice of the text around what
// it shows, so that it opens as fast for any book. The slice follows the
// view: it moves on when scrolling comes near one of its ends, or when a
// position outside it is to be shown. While the slice is not the whole book,
// a scroll bar of the preview's own spans the book in characters in place of
// the text edit's.
//
// The text edit's own positions (its cursor, its document) are those within
// the slice; the methods below speak in positions of the book. A book no
// longer than a slice is held whole, and both kinds of position agree.
class BookPreview : public QPlainTextEdit
{
    Q_OBJECT

public:
    explicit BookPreview(QWidget *parent = nullptr);

    // Shares the text; nothing is loaded before the first position is shown.
    void setBook(const QString &text);
    int bookLength() const { return int(m_book.size()); }
    void setSliceLength(int characters) { m_sliceLength = characters; }
    int sliceStart() const { return m_sliceStart; }
    int sliceEnd() const { return m_sliceEnd; }
    bool holdsWholeBook() const { return m_sliceStart == 0 && m_sliceEnd == bookLength(); }

    int toBook(int documentPosition) const { return m_sliceStart + documentPosition; }
    int toDocument(int bookPosition) const { return bookPosition - m_sliceStart; }
    bool inSlice(int bookPosition) const { return bookPosition >= m_sliceStart && bookPosition <= m_sliceEnd; }

    // Loads a slice around position unless the loaded one already holds it
    // well inside; fromBelow leaves the view at the slice's end, as if the
    // position had been reached scrolling up (the text edit then brings it in
    // at the top), else at its start.
    void bringIntoSlice(int position, bool fromBelow = false);

    // The cursor, or the selection from anchor to position, in the book: the
    // view scrolls to it as the text edit does to its own.
    void setBookCursor(int anchor, int position);
    // Drops the selection, keeping the cursor where it is.
    void clearBookSelection();
    int cursorStart() const { return std::min(m_anchor, m_position); }
    int cursorEnd() const { return std::max(m_anchor, m_position); }

    // Book positions of the first and the last character in view.
    std::pair<int, int> visibleRange() const;

    QScrollBar *bookScrollBar() const { return m_bookBar; }

signals:
    // The slice was replaced: whatever was set up on the document (extra
    // selections) must be set up again.
    void sliceMoved();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void loadSlice(int around);
    void followCursor();
    void followScrolling();
    bool nearSliceEnd() const;
    void bookBarAction(int action);
    void bookBarMoved(int value);
    void showAtTop(int position);
    void syncBookBar();
    void placeBookBar();

    QString m_book;
    int m_sliceLength;
    int m_sliceStart = 0;
    int m_sliceEnd = 0;
    bool m_loaded = false;
    // The cursor in book positions; the document's cursor stands for it
    // while the slice holds it.
    int m_anchor = 0;
    int m_position = 0;
    // Set while the preview itself moves the slice, the cursor or the view.
    bool m_moving = false;
    bool m_resliceQueued = false;
    QScrollBar *m_bookBar;
};

#endif
