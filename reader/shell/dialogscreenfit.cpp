/*
 * On each Show of a dialog, the filter first shrinks the dialog to the room its screen has left
 * after the frame, then moves the frame inside that room.
 */
#include "dialogscreenfit.h"

#include <QDialog>
#include <QEvent>
#include <QScreen>

#include <algorithm>

DialogScreenFit::DialogScreenFit(QObject *parent)
    : QObject(parent)
{
}

bool DialogScreenFit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::Show)
        return false;
    auto *const dialog = qobject_cast<QDialog *>(watched);
    const QScreen *const screen = dialog ? dialog->screen() : nullptr;
    if (!screen)
        return false;
    const QRect room = screen->availableGeometry();
    const QSize frame = dialog->frameGeometry().size() - dialog->geometry().size();
    const QSize size = dialog->size().boundedTo(room.size() - frame);
    if (size != dialog->size())
        dialog->resize(size);
    QRect placed = dialog->frameGeometry();
    // A dialog that cannot shrink further keeps its top left corner (title
    // bar, first rows) on the screen.
    placed.moveLeft(std::max(room.left(), std::min(placed.left(), room.right() + 1 - placed.width())));
    // The min is applied first, then the max. For example, with the room spanning 0 to 767 and a
    // frame 900 high, min gives -132 and max gives 0, so the top stays visible.
    placed.moveTop(std::max(room.top(), std::min(placed.top(), room.bottom() + 1 - placed.height())));
    if (placed.topLeft() != dialog->frameGeometry().topLeft())
        dialog->move(placed.topLeft());
    return false;
}
