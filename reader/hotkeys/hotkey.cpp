#include "hotkey.h"

QList<HotKey::KeyCode> HotKey::codes()
{
    QList<KeyCode> result;
    for (const Binding &binding : bindings)
        result.append(binding.code);
    for (const Binding &binding : bindings)
        result.append(globalCode(binding.code));
    return result;
}

QString HotKey::defaultKey(int code)
{
    for (const Binding &binding : bindings) {
        if (binding.code == code)
            return QString::fromLatin1(binding.windowKey);
        if (globalCode(binding.code) == code)
            return QString::fromLatin1(binding.globalKey);
    }
    return QString();
}
