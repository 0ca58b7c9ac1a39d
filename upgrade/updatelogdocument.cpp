#include "updatelogdocument.h"

#include <QImage>

UpdateLogDocument::UpdateLogDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QVariant UpdateLogDocument::loadResource(int type, const QUrl &)
{
    // Not QTextDocument's loader: given no answer by its parent, it reads
    // local files itself. And an image must get an answer, a blank one:
    // without one, the image handler opens the named file directly.
    if (type == ImageResource) {
        QImage blank(1, 1, QImage::Format_ARGB32);
        blank.fill(Qt::transparent);
        return blank;
    }
    return QVariant();
}
