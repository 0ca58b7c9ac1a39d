#include "onekeysequenceedit.h"

#include "hotkey.h"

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

void OneKeySequenceEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        clear();
    } else if (HotKey::isModifierOnly(event->key())) {
        // A modifier alone would start a new recording and so empty the
        // field (for good, if another program keeps the rest of the
        // combination to itself): the field keeps what it shows until a
        // whole combination arrives.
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
