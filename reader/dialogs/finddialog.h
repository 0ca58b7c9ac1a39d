#ifndef FINDDIALOG_H
#define FINDDIALOG_H

#include "keywordfinder.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <set>
#include <utility>

namespace Ui {
class FindDialog;
}

// Finds a keyword in the book, shows every occurrence in a preview of the
// text and returns the start of the selected one.
//
// Occurrences are counted on the string itself and only those in the visible
// part of the preview get their background, so neither counting nor stepping
// costs more with more occurrences; the preview holds only a slice of the
// book around what it shows, so that it opens as fast for any book.
class FindDialog : public QDialog
{
    Q_OBJECT

public:
    FindDialog(QString *text, int offset, QWidget *parent = nullptr);
    ~FindDialog() override;

    int getOffset() const { return m_resultOffset; }

    void checkAndCleanFormat();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private slots:
    void on_btn_find_clicked();
    void on_btn_next_clicked();
    void on_btn_back_clicked();
    void on_et_keyword_textChanged(const QString &text);
    void on_rb_from_cur_clicked();
    void on_rb_from_begin_clicked();
    void on_btn_goto_clicked();

private:
    QString keyword() const;
    void ensurePreviewLoaded();
    void placeCursor(int position);
    void selectOccurrence(int start);
    std::pair<int, int> visibleRange() const;
    void refreshHighlights(bool force);

    std::unique_ptr<Ui::FindDialog> m_ui;
    // Shares the book's text without copying it, and keeps preview and search
    // on the same characters even should the book change under the dialog.
    QString m_bookText;
    KeywordFinder m_finder;
    int m_resultOffset;
    const int m_openingOffset;
    QString m_lastKeyword;
    bool m_previewLoaded = false;
    bool m_counted = false;
    std::set<int> m_visited;
    std::pair<int, int> m_highlightedRange{-1, -1};
};

#endif
