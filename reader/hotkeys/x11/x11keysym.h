#ifndef X11KEYSYM_H
#define X11KEYSYM_H

#include <qnamespace.h>

// The X keysym that a Qt key stands for, 0 when there is none.
class X11KeySym
{
public:
    static quint32 fromQtKey(Qt::Key key);
};

#endif
