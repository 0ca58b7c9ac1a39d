#include "jcombobox.h"

#include <QMouseEvent>

JComboBox::JComboBox(QWidget *parent)
    : QComboBox(parent)
{
}

void JComboBox::mousePressEvent(QMouseEvent *event)
{
    // Never forwarded: the mouse must not open the list.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}
