#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include "modalwatcher.h"

#include <QAbstractButton>
#include <QMessageBox>

// Answers every message box that opens while it lives, recording what the box
// said, so that tests can drive slots that ask or inform.
class ModalAnswerer
{
public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer(answer)
        , m_watcher(QStringLiteral("QMessageBox"), [this](QWidget *widget) { reply(static_cast<QMessageBox *>(widget)); },
                    ModalWatcher::EveryOne)
    {
    }

    void setAnswer(QMessageBox::StandardButton button) { answer = button; }
    QStringList texts() const
    {
        QStringList result;
        for (const Box &box : boxes)
            result << box.text;
        return result;
    }

    QList<Box> boxes;

private:
    void reply(QMessageBox *box)
    {
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton *button = box->button(answer);
        if (!button)
            button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
        button->click();
    }

    QMessageBox::StandardButton answer;
    ModalWatcher m_watcher;
};

#endif
