#include "contentsdialog.h"
#include "ui_contentsdialog.h"

#include "contentmodel.h"

#include <QItemSelectionModel>
#include <QMessageBox>

ContentsDialog::ContentsDialog(QString title, const QList<Content> *contents, int currentOffset,
                               QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::ContentsDialog>())
{
    ui->setupUi(this);
    model = new ContentModel(contents, this);
    QItemSelectionModel *previous = ui->listView->selectionModel();
    ui->listView->setModel(model);
    delete previous;
    setWindowTitle(tr("目录 -") + title);

    if (contents && currentOffset != -1) {
        for (int row = 0; row < contents->size(); ++row) {
            if (contents->at(row).offset == currentOffset) {
                ui->listView->setCurrentIndex(model->index(row));
                break;
            }
        }
    }
}

ContentsDialog::~ContentsDialog() = default;

void ContentsDialog::on_btn_jump_clicked()
{
    const QModelIndex index = ui->listView->currentIndex();
    if (index.isValid()) {
        selectOffset = index.data(ContentModel::OffsetRole).toInt();
        accept();
        return;
    }
    QMessageBox::warning(this, tr("提示"), tr("请先选择章节"), QMessageBox::Ok);
}

void ContentsDialog::on_listView_doubleClicked(const QModelIndex &index)
{
    selectOffset = index.data(ContentModel::OffsetRole).toInt();
    accept();
}
