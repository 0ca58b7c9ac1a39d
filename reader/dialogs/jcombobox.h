#ifndef JCOMBOBOX_H
#define JCOMBOBOX_H

#include <QComboBox>

class QMouseEvent;

// A combo box that reports a left click instead of opening its list, so that
// its owner can show a dialog of its own (the font dialog) in its place.
class JComboBox : public QComboBox
{
    Q_OBJECT

public:
    explicit JComboBox(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};

#endif
