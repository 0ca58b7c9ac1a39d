#ifndef UNFOCUSEDSHOW_H
#define UNFOCUSEDSHOW_H

#include <QObject>

class QWidget;
class QWindow;

// Lets a top-level widget come up without taking the keyboard from the
// program the user types in, on every X11 window manager. The widget is
// shown without activation (a user time of 0, which openbox and xfwm4
// heed); as some managers (fluxbox) focus every window they map whatever
// its user time says, the window is mapped as one that takes no focus at
// all and takes focus again once it is on the screen, so that a click can
// still give it the keyboard. Clearing Qt::WA_ShowWithoutActivating on the
// widget lets a show activate it again.
class UnfocusedShow : public QObject
{
    Q_OBJECT

public:
    // Becomes a child of widget.
    explicit UnfocusedShow(QWidget *widget);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *m_widget;
    QWindow *m_mapping = nullptr;
};

#endif
