#include "contentsdialog.h"
#include "ui_contentsdialog.h"

#include "contentitemdelegate.h"
#include "contentmodel.h"

#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMessageBox>

#include <cmath>

ContentsDialog::ContentsDialog(QString title, const QList<Content> *contents, int currentOffset,
                               int textLength, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ContentsDialog>())
{
    m_ui->setupUi(this);
    m_model = new ContentModel(contents, textLength, this);
    QItemSelectionModel *previous = m_ui->listView->selectionModel();
    m_ui->listView->setModel(m_model);
    delete previous;
    m_ui->listView->setItemDelegate(new ContentItemDelegate(m_ui->listView));
    m_ui->sb_percent->setEnabled(textLength > 0);
    m_ui->btn_jump_percent->setEnabled(textLength > 0);
    setWindowTitle(tr("目录 -") + title);

    if (contents && currentOffset != -1) {
        for (int row = 0; row < contents->size(); ++row) {
            if (contents->at(row).offset == currentOffset) {
                m_ui->listView->setCurrentIndex(m_model->index(row));
                break;
            }
        }
    }
}

ContentsDialog::~ContentsDialog() = default;

void ContentsDialog::on_btn_jump_clicked()
{
    const QModelIndex index = m_ui->listView->currentIndex();
    if (index.isValid()) {
        m_selectOffset = index.data(ContentModel::OffsetRole).toInt();
        accept();
        return;
    }
    QMessageBox::warning(this, tr("提示"), tr("请先选择章节"), QMessageBox::Ok);
}

// The jump button does not take the focus when clicked: leaving the field
// would put its last valid value back over a number out of range.
void ContentsDialog::on_btn_jump_percent_clicked()
{
    if (!m_ui->sb_percent->hasAcceptableInput()) {
        QMessageBox::warning(this, tr("提示"), tr("请输入 0 到 100 之间的百分比，最多一位小数"), QMessageBox::Ok);
        m_ui->sb_percent->setFocus();
        m_ui->sb_percent->selectAll();
        return;
    }
    m_selectPermille = int(std::lround(m_ui->sb_percent->value() * 10));
    accept();
}

// Enter in the per cent field jumps there; everywhere else it stays what
// the dialog makes of it (the chapter button).
void ContentsDialog::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_ui->sb_percent->hasFocus()) {
        on_btn_jump_percent_clicked();
        return;
    }
    QDialog::keyPressEvent(event);
}

void ContentsDialog::on_listView_doubleClicked(const QModelIndex &index)
{
    m_selectOffset = index.data(ContentModel::OffsetRole).toInt();
    accept();
}
