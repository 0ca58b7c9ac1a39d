#ifndef HOTKEY_H
#define HOTKEY_H

#include <QList>
#include <QString>

#include <array>

class HotKey
{
public:
    // In-window codes; the global code of an action is its in-window code
    // plus GLOBAL_OFFSET. EXIT belongs to the popup menu only and can never
    // carry a key.
    enum KeyCode {
        OPEN = 1,
        CLOSE = 2,
        CONTENT = 3,
        BOOKMARK_LIST = 4,
        ADD_BOOKMARK = 5,
        FIND = 6,
        BACK = 7,
        NEXT = 8,
        HIDE = 9,
        SHOW = 10,
        CENTER_WIN = 11,
        MENU = 12,
        PREFERENCE = 13,
        HELP = 14,
        EXIT = 15,
        BACK_CHAPTER = 16,
        NEXT_CHAPTER = 17,

        OPEN_G = 101,
        CLOSE_G = 102,
        CONTENT_G = 103,
        BOOKMARK_LIST_G = 104,
        ADD_BOOKMARK_G = 105,
        FIND_G = 106,
        BACK_G = 107,
        NEXT_G = 108,
        HIDE_G = 109,
        SHOW_G = 110,
        CENTER_WIN_G = 111,
        MENU_G = 112,
        PREFERENCE_G = 113,
        HELP_G = 114,
        BACK_CHAPTER_G = 116,
        NEXT_CHAPTER_G = 117,
    };

    static constexpr int GLOBAL_OFFSET = 100;

    struct Binding {
        KeyCode code;
        const char *windowKey;
        const char *globalKey;
    };

    // The one place that says which actions take keys and what they start
    // with; everything else walks this table.
    static constexpr std::array<Binding, 16> bindings{{
        {OPEN, "O", "Ctrl+Alt+O"},
        {CLOSE, "C", "Ctrl+Alt+C"},
        {CONTENT, "T", "Ctrl+Alt+T"},
        {BOOKMARK_LIST, "B", "Ctrl+Alt+B"},
        {ADD_BOOKMARK, "V", "Ctrl+Alt+V"},
        {FIND, "F", "Ctrl+Alt+F"},
        {BACK, "Left", "Ctrl+Alt+Left"},
        {NEXT, "Right", "Ctrl+Alt+Right"},
        {HIDE, "Down", "Ctrl+Alt+Down"},
        {SHOW, "Up", "Ctrl+Alt+Up"},
        {CENTER_WIN, "N", "Ctrl+Alt+N"},
        {MENU, "M", "Ctrl+Alt+M"},
        {PREFERENCE, "P", "Ctrl+Alt+P"},
        {HELP, "H", "Ctrl+Alt+H"},
        {BACK_CHAPTER, "[", "Ctrl+Alt+["},
        {NEXT_CHAPTER, "]", "Ctrl+Alt+]"},
    }};

    static constexpr bool isGlobal(int code) { return code >= OPEN_G; }
    static constexpr KeyCode globalCode(KeyCode code)
    {
        return static_cast<KeyCode>(code + GLOBAL_OFFSET);
    }

    // All 32 key codes in ascending order: in-window codes, then global ones.
    static QList<KeyCode> codes();
    // The default key text of a key code, empty for a value that is no key code.
    static QString defaultKey(int code);
    // The action of a key code as the user knows it, translated; empty for a
    // value that is no key code.
    static QString actionName(int code);
    // Whether a stored key text can be bound: the empty text (unbound) or
    // exactly one combination whose key is a real, non-modifier key.
    static bool isKeyText(const QString &text);
};

#endif
