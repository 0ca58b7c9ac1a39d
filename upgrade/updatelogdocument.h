#ifndef UPDATELOGDOCUMENT_H
#define UPDATELOGDOCUMENT_H

#include <QTextDocument>

// The document the update log is shown in. The log is rich text written by
// the update service; it may format and link, but it must not make this
// program read anything: images, style sheets and other resources it names
// (file:, qrc:, data: or relative) are never loaded.
class UpdateLogDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit UpdateLogDocument(QObject *parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl &name) override;
};

#endif
