#ifndef KEYCOMBINATION_H
#define KEYCOMBINATION_H

#include <type_traits>

// One press of a key sequence (sequence[i]) as the key and its modifiers in
// one int: Qt 5 hands out an int, Qt 6 a QKeyCombination whose conversion to
// int is deprecated.
template <typename Press>
int combinedKey(Press press)
{
    if constexpr (std::is_integral_v<Press>)
        return int(press);
    else
        return press.toCombined();
}

#endif
