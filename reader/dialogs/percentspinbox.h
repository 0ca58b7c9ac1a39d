#ifndef PERCENTSPINBOX_H
#define PERCENTSPINBOX_H

#include <QDoubleSpinBox>

// A per cent field that lets a number past its range stand while it is
// typed, so that the dialog can refuse it, instead of dropping the key that
// made it too large and jumping to what is left ("150" would become 15 %).
class PercentSpinBox : public QDoubleSpinBox
{
    Q_OBJECT

public:
    using QDoubleSpinBox::QDoubleSpinBox;

    QValidator::State validate(QString &input, int &pos) const override;

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#endif
