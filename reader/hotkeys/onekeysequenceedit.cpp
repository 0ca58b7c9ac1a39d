#include "onekeysequenceedit.h"

#include <QKeyEvent>

OneKeySequenceEdit::OneKeySequenceEdit(QWidget *parent) : QKeySequenceEdit(parent)
{
}

void OneKeySequenceEdit::setKey(const QString &key)
{
    clear();
    if (!key.isEmpty())
        setKeySequence(QKeySequence::fromString(key, QKeySequence::PortableText));
}

namespace {

// Presses that are no combination by themselves: the editor would start a
// new recording and so empty the field, and a key that another program
// keeps to itself would leave it empty for good.
bool isModifierOnly(int key)
{
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
        return true;
    default:
        return false;
    }
}

} // namespace

void OneKeySequenceEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        clear();
    } else if (isModifierOnly(event->key())) {
        // The field keeps what it shows until a whole combination arrives.
    } else {
        QKeySequenceEdit::keyPressEvent(event);
        // Setting the sequence also ends the editor's recording, so the next
        // press starts afresh instead of appending a second combination. The
        // portable text separates combinations with ",", which is why a
        // comma key itself cannot be kept.
        const QString recorded = keySequence().toString(QKeySequence::PortableText);
        const QString first = recorded.split(QLatin1Char(',')).first();
        setKeySequence(QKeySequence::fromString(first, QKeySequence::PortableText));
    }
    emit editingFinished();
}
