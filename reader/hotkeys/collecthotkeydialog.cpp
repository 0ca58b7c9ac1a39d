#include "collecthotkeydialog.h"

#include "ui_collecthotkeydialog.h"

#include <QEvent>
#include <QWindow>

namespace {

constexpr int RetryMs = 25;
constexpr int MaxWaits = 200;
constexpr int MaxRefusals = 8;

} // namespace

CollectHotKeyDialog::CollectHotKeyDialog(QWidget *parent)
    : CollectHotKeyDialog(QString(), parent)
{
}

CollectHotKeyDialog::CollectHotKeyDialog(const QString &key, QWidget *parent)
    : QDialog(parent),
      m_key(QKeySequence::fromString(key, QKeySequence::NativeText)),
      m_ui(std::make_unique<Ui::CollectHotKeyDialog>())
{
    m_ui->setupUi(this);
    m_ui->keySequenceEdit->setKey(key);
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
    m_ui->keySequenceEdit->grabKeyboard();
    // The window is mapped only after this event.
    m_waits = 0;
    m_refusals = 0;
    m_retry.start();
}

void CollectHotKeyDialog::changeEvent(QEvent *event)
{
    // Another client may have held the keyboard for a moment; activation
    // is a good time to ask again.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && !m_holdsKeyboard)
        takeKeyboard();
    QDialog::changeEvent(event);
}

void CollectHotKeyDialog::hideEvent(QHideEvent *event)
{
    m_retry.stop();
    m_ui->keySequenceEdit->releaseKeyboard();
    m_holdsKeyboard = false;
    QDialog::hideEvent(event);
}

void CollectHotKeyDialog::takeKeyboard()
{
    // While the desktop has given the keyboard to this window, no passive
    // grab (global key) of this or any other program is activated.
    if (m_holdsKeyboard || !isVisible())
        return;
    QWindow *const window = windowHandle();
    if (!window || !window->isExposed()) {
        if (++m_waits < MaxWaits)
            m_retry.start();
        return;
    }
    m_holdsKeyboard = window->setKeyboardGrabEnabled(true);
    if (!m_holdsKeyboard && ++m_refusals < MaxRefusals)
        m_retry.start();
}

void CollectHotKeyDialog::on_btn_clean_clicked()
{
    m_ui->keySequenceEdit->clear();
    m_ui->keySequenceEdit->update();
}

void CollectHotKeyDialog::on_btn_cancel_clicked()
{
    reject();
}

void CollectHotKeyDialog::on_btn_save_clicked()
{
    m_key = m_ui->keySequenceEdit->keySequence();
    accept();
}
