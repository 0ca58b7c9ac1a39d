#ifndef COLLECTHOTKEYDIALOG_H
#define COLLECTHOTKEYDIALOG_H

#include <QDialog>
#include <QKeySequence>

#include <memory>

namespace Ui {
class CollectHotKeyDialog;
}

// Asks for one new key combination; getKey() holds it after "保存".
class CollectHotKeyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CollectHotKeyDialog(QWidget *parent = nullptr);
    CollectHotKeyDialog(const QString &key, QWidget *parent = nullptr);
    ~CollectHotKeyDialog() override;

    QKeySequence getKey() const;

private slots:
    void on_btn_clean_clicked();
    void on_btn_cancel_clicked();
    void on_btn_save_clicked();

private:
    QKeySequence m_key;
    std::unique_ptr<Ui::CollectHotKeyDialog> ui;
};

#endif
