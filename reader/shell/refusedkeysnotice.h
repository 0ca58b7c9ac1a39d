#ifndef REFUSEDKEYSNOTICE_H
#define REFUSEDKEYSNOTICE_H

#include <QString>

// What the notice about refused global keys said when the user ticked
// "不再提示": kept in the settings file, so that the same notice stays away
// at later starts and comes back once the keys it is about change.
class RefusedKeysNotice
{
public:
    // Empty until the user declined a notice.
    static QString dismissed();
    static void dismiss(const QString &told);
};

#endif
