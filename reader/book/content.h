#ifndef CONTENT_H
#define CONTENT_H

#include <QMetaType>
#include <QString>

// One chapter heading found in the book's text.
struct Content
{
    QString title;
    int offset = 0;
    bool valid = false;
};

Q_DECLARE_TYPEINFO(Content, Q_MOVABLE_TYPE);
Q_DECLARE_METATYPE(Content)

#endif
