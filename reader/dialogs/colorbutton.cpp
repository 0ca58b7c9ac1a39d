/*
 * A swatch widget filled with its colour. A left press emits clicked, which the widget handles
 * itself by opening the colour dialog; a picked colour is stored, repainted and sent out through
 * colorSelected.
 */
#include "colorbutton.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

ColorButton::ColorButton(QWidget *parent)
    : QWidget(parent)
{
    connect(this, &ColorButton::clicked, this, &ColorButton::onClicked);
}

void ColorButton::setColor(QColor color)
{
    // Unlike a pick in the dialog, setting the colour here emits nothing.
    m_color = color;
    repaint();
}

void ColorButton::mousePressEvent(QMouseEvent *event)
{
    // The base class never sees the press, so no other button has an effect.
    if (event->button() == Qt::LeftButton)
        emit clicked();
}

void ColorButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setBrush(QBrush(m_color));
    painter.drawRect(0, 0, width(), height());
}

void ColorButton::onClicked()
{
    const QColor chosen = QColorDialog::getColor(m_color, nullptr);
    // A cancelled dialog gives an invalid colour, which leaves the old one and emits nothing.
    if (!chosen.isValid())
        return;
    m_color = chosen;
    repaint();
    emit colorSelected(m_color);
}
