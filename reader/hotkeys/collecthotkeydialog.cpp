#include "collecthotkeydialog.h"

#include "ui_collecthotkeydialog.h"

CollectHotKeyDialog::CollectHotKeyDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::CollectHotKeyDialog>())
{
    ui->setupUi(this);
}

CollectHotKeyDialog::CollectHotKeyDialog(const QString &key, QWidget *parent)
    : QDialog(parent),
      m_key(QKeySequence::fromString(key, QKeySequence::NativeText)),
      ui(std::make_unique<Ui::CollectHotKeyDialog>())
{
    ui->setupUi(this);
    ui->keySequenceEdit->setKey(key);
}

CollectHotKeyDialog::~CollectHotKeyDialog() = default;

QKeySequence CollectHotKeyDialog::getKey() const
{
    return m_key;
}

void CollectHotKeyDialog::on_btn_clean_clicked()
{
    ui->keySequenceEdit->clear();
    ui->keySequenceEdit->update();
}

void CollectHotKeyDialog::on_btn_cancel_clicked()
{
    reject();
}

void CollectHotKeyDialog::on_btn_save_clicked()
{
    m_key = ui->keySequenceEdit->keySequence();
    accept();
}
