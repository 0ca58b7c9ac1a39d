#include "bookmarkdialog.h"
#include "ui_bookmarkdialog.h"

#include "bookmarkitemdelegate.h"
#include "bookmarkmodel.h"
#include "book/book.h"

#include <QMessageBox>

BookmarkDialog::BookmarkDialog(Book *book, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::BookmarkDialog>())
    , m_book(book)
{
    m_ui->setupUi(this);
    // Hover cards need hover events from the viewport, which the form cannot set.
    m_ui->listView->viewport()->setAttribute(Qt::WA_Hover);
    m_delegate = new BookmarkItemDelegate(this);
    m_model = new BookmarkModel(m_book ? m_book->getBookmarks() : nullptr, this);
    m_model->follow(m_book);
    m_ui->listView->setItemDelegate(m_delegate);
    m_ui->listView->setModel(m_model);
    setWindowTitle(tr("书签 -") + (m_book ? m_book->getBookName(true) : QString()));
}

BookmarkDialog::~BookmarkDialog() = default;

// The list's current item is only where the keyboard focus rests (the view
// puts it on the first row when it gets focus); the buttons act on what the
// user selected.
QModelIndex BookmarkDialog::selectedIndex() const
{
    const QModelIndexList selected = m_ui->listView->selectionModel()->selectedIndexes();
    return selected.isEmpty() ? QModelIndex() : selected.first();
}

void BookmarkDialog::warnNoSelection()
{
    QMessageBox::warning(this, tr("提示"), tr("请先选择书签!"), QMessageBox::Ok);
}

void BookmarkDialog::on_btn_goto_clicked()
{
    const QModelIndex index = selectedIndex();
    if (!index.isValid()) {
        warnNoSelection();
        return;
    }
    m_selectOffset = index.data(BookmarkModel::BookmarkRole).value<Bookmark>().getOffset();
    accept();
}

void BookmarkDialog::on_btn_del_clicked()
{
    const QModelIndex index = selectedIndex();
    if (!index.isValid()) {
        warnNoSelection();
        return;
    }
    // Row 0 is the automatic reading position, which the book always needs.
    if (index.row() == 0)
        return;
    const auto answer = QMessageBox::question(this, tr("提示"), tr("确认删除此书签吗？"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer == QMessageBox::Yes)
        m_model->removeBookmark(m_book, index.row());
}

void BookmarkDialog::on_listView_doubleClicked(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    m_selectOffset = index.data(BookmarkModel::BookmarkRole).value<Bookmark>().getOffset();
    accept();
}
