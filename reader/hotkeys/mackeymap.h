#ifndef MACKEYMAP_H
#define MACKEYMAP_H

#include <qnamespace.h>

#include <cstddef>

// The macOS side of key mapping that needs no Carbon call: the modifier
// bits, the layout-independent virtual key codes, and the search of a
// Unicode keyboard layout ('uchr' data) for the key that types a character.
// The Carbon glue only fetches the current layout's bytes.
class MacKeyMap
{
public:
    static quint32 nativeModifiers(Qt::KeyboardModifiers mods);

    // Virtual key code of a key that sits at the same place on every layout.
    static bool fixedKeycode(Qt::Key key, quint32 *code);

    // The character the layout search looks for on behalf of a Qt key.
    static quint16 searchCharacter(Qt::Key key);

    // The first virtual key code whose output in any table of the layout is
    // the character; 0 when nothing matches or the data ends early.
    static quint32 layoutKeycode(const uchar *layout, std::size_t size, quint16 character);

    // The fixed table first, then the layout (which may be null).
    static quint32 nativeKeycode(Qt::Key key, const uchar *layout, std::size_t size);
};

#endif
