/*
 * Translates a Qt key into an X keysym: the special-key table is searched first, then function
 * keys are computed by offset, Latin-1 characters pass through unchanged and other Unicode
 * characters get the Unicode keysym prefix; anything else yields 0.
 */
#include "x11keysym.h"

#include <X11/XF86keysym.h>
#include <X11/keysym.h>

#include <array>

namespace {

struct KeyPair {
    int qtKey;
    quint32 keysym;
};

// Searched before any range rule, so an entry here wins over the computed cases.
constexpr std::array<KeyPair, 38> kSpecialKeys{{
    {Qt::Key_Escape, XK_Escape},
    {Qt::Key_Tab, XK_Tab},
    {Qt::Key_Backtab, XK_ISO_Left_Tab},
    {Qt::Key_Backspace, XK_BackSpace},
    {Qt::Key_Return, XK_Return},
    {Qt::Key_Enter, XK_KP_Enter},
    {Qt::Key_Insert, XK_Insert},
    {Qt::Key_Delete, XK_Delete},
    {Qt::Key_Pause, XK_Pause},
    {Qt::Key_Print, XK_Print},
    {Qt::Key_SysReq, XK_Sys_Req},
    {Qt::Key_Clear, XK_Clear},
    {Qt::Key_Home, XK_Home},
    {Qt::Key_End, XK_End},
    {Qt::Key_Left, XK_Left},
    {Qt::Key_Up, XK_Up},
    {Qt::Key_Right, XK_Right},
    {Qt::Key_Down, XK_Down},
    {Qt::Key_PageUp, XK_Prior},
    {Qt::Key_PageDown, XK_Next},
    {Qt::Key_Shift, XK_Shift_L},
    {Qt::Key_Control, XK_Control_L},
    {Qt::Key_Meta, XK_Super_L},
    {Qt::Key_Alt, XK_Alt_L},
    {Qt::Key_AltGr, XK_ISO_Level3_Shift},
    {Qt::Key_CapsLock, XK_Caps_Lock},
    {Qt::Key_NumLock, XK_Num_Lock},
    {Qt::Key_ScrollLock, XK_Scroll_Lock},
    {Qt::Key_Menu, XK_Menu},
    {Qt::Key_Help, XK_Help},
    {Qt::Key_VolumeDown, XF86XK_AudioLowerVolume},
    {Qt::Key_VolumeMute, XF86XK_AudioMute},
    {Qt::Key_VolumeUp, XF86XK_AudioRaiseVolume},
    {Qt::Key_MediaPlay, XF86XK_AudioPlay},
    {Qt::Key_MediaStop, XF86XK_AudioStop},
    {Qt::Key_MediaPrevious, XF86XK_AudioPrev},
    {Qt::Key_MediaNext, XF86XK_AudioNext},
    {Qt::Key_HomePage, XF86XK_HomePage},
}};

} // namespace

quint32 X11KeySym::fromQtKey(Qt::Key key)
{
    // Modifier bits are cleared so that a key carrying them still matches, e.g. Key_A |
    // ShiftModifier becomes 0x41.
    const int value = key & ~Qt::KeyboardModifierMask;
    for (const KeyPair &pair : kSpecialKeys) {
        if (pair.qtKey == value)
            return pair.keysym;
    }
    // Relies on F1 to F35 being consecutive in both numberings, so Key_F5 gives XK_F1 + 4.
    if (value >= Qt::Key_F1 && value <= Qt::Key_F35)
        return XK_F1 + (value - Qt::Key_F1);
    // Latin-1 keys share their values with the keysyms; other characters
    // use the Unicode keysym range.
    if (value >= 0x20 && value <= 0xff)
        return static_cast<quint32>(value);
    // For example, U+4E2D becomes 0x01004E2D.
    if (value > 0xff && value <= 0x10ffff)
        return 0x01000000u | static_cast<quint32>(value);
    // Control characters below 0x20 that the table lacks, and values beyond the Unicode range, end
    // here.
    return 0;
}
