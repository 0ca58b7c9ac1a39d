#ifndef FAKESHORTCUTDESKTOP_H
#define FAKESHORTCUTDESKTOP_H

#include "shortcutdesktop.h"

#include <QKeySequence>
#include <QList>
#include <QPair>
#include <QSet>

// A desktop that keeps its registrations in memory: native codes are the Qt
// values themselves, and a test can refuse combinations and press them.
class FakeShortcutDesktop : public ShortcutDesktop
{
public:
    using Pair = QPair<quint32, quint32>; // native key, native modifiers

    struct Attempt {
        Pair pair;
        quint32 id;
        bool granted;
    };

    static Pair pairOf(const QString &portable);

    quint32 nativeKeycode(Qt::Key key) const override;
    quint32 nativeModifiers(Qt::KeyboardModifiers mods) const override;
    bool registerHotKey(quint32 nativeKey, quint32 nativeMods, quint32 id,
                        quintptr *reference) override;
    bool unregisterHotKey(quint32 nativeKey, quint32 nativeMods, quintptr reference) override;
    bool offersGlobalKeys() const override;

    // Delivers a press the way a desktop does, through the registry.
    void press(const QString &portable) const;

    QSet<Pair> held;      // registered right now
    QSet<Pair> refused;   // held by "another application"
    QSet<quint32> keysNotOnKeyboard; // native code 0, as a layout without the key gives
    bool offers = true;   // false: a session without global keys
    QList<Attempt> attempts;
    QList<Pair> releases;
};

#endif
