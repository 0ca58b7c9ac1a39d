#include "keylinelabel.h"

#include <QLineEdit>
#include <QMouseEvent>
#include <QPalette>

KeyLineLabel::KeyLineLabel(QWidget *parent) : QKeySequenceEdit(parent)
{
    // The editor's text area is an inner line edit; clicks land there.
    // Installing an existing filter again only moves it to the front.
    if (QLineEdit *const lineEdit = findChild<QLineEdit *>())
        lineEdit->installEventFilter(this);
}

void KeyLineLabel::setKey(int code, const QString &key)
{
    m_code = code;
    m_boundTrigger.clear();
    setKeySequence(QKeySequence::fromString(key, QKeySequence::PortableText));
}

void KeyLineLabel::setKey(const QString &key)
{
    clear();
    if (!key.isEmpty())
        m_boundTrigger.clear();
    setKeySequence(QKeySequence::fromString(key, QKeySequence::PortableText));
}

int KeyLineLabel::getKeyCode() const
{
    return m_code;
}

QString KeyLineLabel::text() const
{
    return keySequence().toString(QKeySequence::PortableText);
}

void KeyLineLabel::setRefusal(const QString &reason)
{
    m_refusal = reason;
    if (reason.isEmpty()) {
        setPalette(QPalette());
        setToolTip(QString());
        return;
    }
    QPalette marked = palette();
    marked.setColor(QPalette::Text, QColor(0xd0, 0x10, 0x10));
    setPalette(marked);
    // The inner line edit has no tip of its own, so the field's shows.
    setToolTip(tr("此快捷键未生效：%1").arg(reason));
}

QString KeyLineLabel::refusal() const
{
    return m_refusal;
}

void KeyLineLabel::setBoundTrigger(const QString &trigger)
{
    m_boundTrigger = trigger;
    QLineEdit *const lineEdit = findChild<QLineEdit *>();
    if (!lineEdit)
        return;
    if (trigger.isEmpty()) {
        lineEdit->setText(keySequence().toString(QKeySequence::NativeText));
        if (m_refusal.isEmpty())
            setToolTip(QString());
        return;
    }
    lineEdit->setText(trigger);
    if (m_refusal.isEmpty())
        setToolTip(tr("桌面绑定的按键；本程序建议的是 %1").arg(text()));
}

QString KeyLineLabel::boundTrigger() const
{
    return m_boundTrigger;
}

QString KeyLineLabel::shownText() const
{
    const QLineEdit *const lineEdit = findChild<QLineEdit *>();
    return lineEdit ? lineEdit->text() : QString();
}

bool KeyLineLabel::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress
        && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        emit clicked(this);
        return true;
    }
    return QKeySequenceEdit::eventFilter(watched, event);
}

void KeyLineLabel::keyPressEvent(QKeyEvent *event)
{
    // Keys are captured in the dialog the click opens, never typed here;
    // the event stays accepted so that it does not reach the parent either.
    Q_UNUSED(event)
}
