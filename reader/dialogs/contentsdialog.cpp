#include "contentsdialog.h"
#include "ui_contentsdialog.h"

#include "contentmodel.h"

#include <QItemSelectionModel>
#include <QMessageBox>

ContentsDialog::ContentsDialog(QString title, const QList<Content> *contents, int currentOffset,
                               QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::ContentsDialog>())
{
    m_ui->setupUi(this);
    m_model = new ContentModel(contents, this);
    QItemSelectionModel *previous = m_ui->listView->selectionModel();
    m_ui->listView->setModel(m_model);
    delete previous;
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

void ContentsDialog::on_listView_doubleClicked(const QModelIndex &index)
{
    m_selectOffset = index.data(ContentModel::OffsetRole).toInt();
    accept();
}
