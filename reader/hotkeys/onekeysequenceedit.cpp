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

void OneKeySequenceEdit::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Backspace) {
        clear();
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
