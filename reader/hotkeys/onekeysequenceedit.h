#ifndef ONEKEYSEQUENCEEDIT_H
#define ONEKEYSEQUENCEEDIT_H

#include <QKeySequenceEdit>

// A key-sequence editor that holds at most one combination, the last one
// pressed; Backspace empties it.
class OneKeySequenceEdit : public QKeySequenceEdit
{
    Q_OBJECT

public:
    explicit OneKeySequenceEdit(QWidget *parent = nullptr);

    void setKey(const QString &key);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};

#endif
