#ifndef COLLECTHOTKEYDIALOG_H
#define COLLECTHOTKEYDIALOG_H

#include <QDialog>
#include <QKeySequence>
#include <QTimer>

#include <memory>

namespace Ui {
class CollectHotKeyDialog;
}

// Asks for one new key combination; getKey() holds it after "保存".
// While it is shown it holds the whole keyboard, so that every combination
// reaches the capture field: the reader's own global keys and those another
// program has grabbed included.
class CollectHotKeyDialog : public QDialog
{
    Q_OBJECT

public:
    explicit CollectHotKeyDialog(QWidget *parent = nullptr);
    CollectHotKeyDialog(const QString &key, QWidget *parent = nullptr);
    ~CollectHotKeyDialog() override;

    QKeySequence getKey() const;
    // Whether the desktop has given the keyboard to the dialog.
    bool holdsKeyboard() const;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;

private slots:
    void on_btn_clean_clicked();
    void on_btn_cancel_clicked();
    void on_btn_save_clicked();

private:
    void takeKeyboard();

    QKeySequence m_key;
    // A window manager maps the window in its own time, and the desktop
    // hands the keyboard to a mapped window only: until then, ask again. A
    // mapped window is refused while another client holds the keyboard for
    // a moment; a platform without grabs refuses for good.
    QTimer m_retry;
    int m_waits = 0;
    int m_refusals = 0;
    bool m_holdsKeyboard = false;
    std::unique_ptr<Ui::CollectHotKeyDialog> m_ui;
};

#endif
