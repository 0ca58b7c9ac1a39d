/*
 * Declares the bookmark dialog, which lists the book's bookmarks through a model and a
 * card-drawing delegate, and reports the chosen bookmark's text offset after the dialog is
 * accepted.
 */
#ifndef BOOKMARKDIALOG_H
#define BOOKMARKDIALOG_H

#include <QDialog>
#include <QModelIndex>

#include <memory>

namespace Ui {
class BookmarkDialog;
}

class Book;
class BookmarkItemDelegate;
class BookmarkModel;

// Lists the open book's bookmarks; the user jumps to one or deletes one.
class BookmarkDialog : public QDialog
{
    Q_OBJECT

public:
    explicit BookmarkDialog(Book *book, QWidget *parent = nullptr);
    // Defined out of line, where Ui::BookmarkDialog is a complete type, so the unique_ptr can
    // delete it.
    ~BookmarkDialog() override;

    // The chosen bookmark's offset after accept(); -1 while none was chosen.
    int getSelectOffset() const { return m_selectOffset; }

private slots:
    void on_btn_goto_clicked();
    void on_btn_del_clicked();
    void on_listView_doubleClicked(const QModelIndex &index);

private:
    QModelIndex selectedIndex() const;
    void warnNoSelection();

    std::unique_ptr<Ui::BookmarkDialog> m_ui;
    Book *m_book;
    // Both the delegate and the model are created with the dialog as their parent, which deletes
    // them.
    BookmarkItemDelegate *m_delegate;
    BookmarkModel *m_model;
    int m_selectOffset = -1;
};

#endif
