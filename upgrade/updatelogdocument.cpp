#include "updatelogdocument.h"

UpdateLogDocument::UpdateLogDocument(QObject *parent)
    : QTextDocument(parent)
{
}

QVariant UpdateLogDocument::loadResource(int, const QUrl &)
{
    // Not QTextDocument's loader: given no answer by its parent, it reads
    // local files itself.
    return QVariant();
}
