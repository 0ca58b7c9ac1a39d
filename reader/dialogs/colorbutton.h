#ifndef COLORBUTTON_H
#define COLORBUTTON_H

#include <QColor>
#include <QWidget>

class QMouseEvent;
class QPaintEvent;

// A colour swatch: a left click lets the user pick a new colour.
class ColorButton : public QWidget
{
    Q_OBJECT

public:
    explicit ColorButton(QWidget *parent = nullptr);

    void setColor(QColor color);
    QColor getColor() const { return m_color; }

signals:
    void colorSelected(QColor color);
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private slots:
    void onClicked();

private:
    QColor m_color = Qt::black;
};

#endif
