#include "percentspinbox.h"

#include <QKeyEvent>
#include <QRegularExpression>

QValidator::State PercentSpinBox::validate(QString &input, int &pos) const
{
    const QValidator::State state = QDoubleSpinBox::validate(input, pos);
    if (state != QValidator::Invalid)
        return state;
    // A number of the right shape but out of range stays in the field (as
    // not yet acceptable): the user sees what was typed and is told.
    QString number = input;
    if (number.endsWith(suffix()))
        number.chop(suffix().size());
    const QString point = QRegularExpression::escape(locale().decimalPoint());
    static const QString shape = QStringLiteral("^\\d{1,6}(%1\\d{0,%2})?$");
    if (QRegularExpression(shape.arg(point).arg(decimals())).match(number.trimmed()).hasMatch())
        return QValidator::Intermediate;
    return QValidator::Invalid;
}

// Enter on a number out of range must reach the dialog with the number still
// in the field; the spin box itself would put the last valid value back first.
void PercentSpinBox::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !hasAcceptableInput()) {
        event->ignore();
        return;
    }
    QDoubleSpinBox::keyPressEvent(event);
}
