#ifndef MODALANSWERER_H
#define MODALANSWERER_H

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>

// Answers every message box that opens while it lives, recording what the box
// said, so that tests can drive slots that ask or inform.
class ModalAnswerer : public QObject
{
    Q_OBJECT

public:
    struct Box
    {
        QString title;
        QString text;
        QMessageBox::Icon icon;
    };

    explicit ModalAnswerer(QMessageBox::StandardButton answer = QMessageBox::Ok)
        : answer(answer)
    {
        connect(&timer, &QTimer::timeout, this, &ModalAnswerer::poll);
        timer.start(5);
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
    void poll()
    {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || box->property("answered").toBool())
            return;
        box->setProperty("answered", true);
        boxes.append({box->windowTitle(), box->text(), box->icon()});
        QAbstractButton *button = box->button(answer);
        if (!button)
            button = box->escapeButton() ? box->escapeButton() : box->buttons().value(0);
        button->click();
    }

    QTimer timer;
    QMessageBox::StandardButton answer;
};

#endif
