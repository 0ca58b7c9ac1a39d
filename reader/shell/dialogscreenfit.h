#ifndef DIALOGSCREENFIT_H
#define DIALOGSCREENFIT_H

#include <QObject>

// Forms give their sizes in pixels at 96 DPI. Scaled up, or on a small
// screen, a dialog would open partly off the screen with its buttons out of
// reach: every dialog of the application is made to fit the screen it
// opens on (its lists and tabs scroll) and moved fully onto it.
class DialogScreenFit : public QObject
{
    Q_OBJECT

public:
    explicit DialogScreenFit(QObject *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;
};

#endif
