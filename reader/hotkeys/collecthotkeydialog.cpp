#include "collecthotkeydialog.h"

#include "ui_collecthotkeydialog.h"

#include <QWindow>

namespace {

constexpr int RetryMs = 50;
// Enough for a window manager to map the window; a platform without
// keyboard grabs (offscreen) stops asking after this.
constexpr int MaxAttempts = 100;

} // namespace

CollectHotKeyDialog::CollectHotKeyDialog(QWidget *parent)
    : CollectHotKeyDialog(QString(), parent)
{
}

CollectHotKeyDialog::CollectHotKeyDialog(const QString &key, QWidget *parent)
    : QDialog(parent),
      m_key(QKeySequence::fromString(key, QKeySequence::NativeText)),
      ui(std::make_unique<Ui::CollectHotKeyDialog>())
{
    ui->setupUi(this);
    ui->keySequenceEdit->setKey(key);
    m_retry.setInterval(RetryMs);
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &CollectHotKeyDialog::takeKeyboard);
}

CollectHotKeyDialog::~CollectHotKeyDialog() = default;

QKeySequence CollectHotKeyDialog::getKey() const
{
    return m_key;
}

bool CollectHotKeyDialog::holdsKeyboard() const
{
    return m_holdsKeyboard;
}

void CollectHotKeyDialog::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Inside the program every key goes to the capture field; the buttons
    // still take mouse clicks.
    ui->keySequenceEdit->grabKeyboard();
    m_attempts = 0;
    takeKeyboard();
}

void CollectHotKeyDialog::hideEvent(QHideEvent *event)
{
    m_retry.stop();
    ui->keySequenceEdit->releaseKeyboard();
    m_holdsKeyboard = false;
    QDialog::hideEvent(event);
}

void CollectHotKeyDialog::takeKeyboard()
{
    // While the desktop has given the keyboard to this window, no passive
    // grab (global key) of this or any other program is activated.
    QWindow *const window = windowHandle();
    m_holdsKeyboard = isVisible() && window && window->setKeyboardGrabEnabled(true);
    if (!m_holdsKeyboard && isVisible() && ++m_attempts < MaxAttempts)
        m_retry.start();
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
