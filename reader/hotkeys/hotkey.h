#ifndef HOTKEY_H
#define HOTKEY_H

#include <QList>
#include <QString>
#include <QtGlobal>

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
        // Untranslated; actionName() gives it in the user's language.
        const char *name;
    };

    // The one place that says which actions take keys, what they start
    // with and what the user calls them; everything else walks this table.
    static constexpr std::array<Binding, 16> bindings{{
        {OPEN, "O", "Ctrl+Alt+O", QT_TRANSLATE_NOOP("HotKey", "打开文件")},
        {CLOSE, "C", "Ctrl+Alt+C", QT_TRANSLATE_NOOP("HotKey", "关闭文件")},
        {CONTENT, "T", "Ctrl+Alt+T", QT_TRANSLATE_NOOP("HotKey", "目录")},
        {BOOKMARK_LIST, "B", "Ctrl+Alt+B", QT_TRANSLATE_NOOP("HotKey", "书签列表")},
        {ADD_BOOKMARK, "V", "Ctrl+Alt+V", QT_TRANSLATE_NOOP("HotKey", "添加书签")},
        {FIND, "F", "Ctrl+Alt+F", QT_TRANSLATE_NOOP("HotKey", "查找")},
        {BACK, "Left", "Ctrl+Alt+Left", QT_TRANSLATE_NOOP("HotKey", "上一页")},
        {NEXT, "Right", "Ctrl+Alt+Right", QT_TRANSLATE_NOOP("HotKey", "下一页")},
        {HIDE, "Down", "Ctrl+Alt+Down", QT_TRANSLATE_NOOP("HotKey", "隐藏窗口")},
        {SHOW, "Up", "Ctrl+Alt+Up", QT_TRANSLATE_NOOP("HotKey", "显示窗口")},
        {CENTER_WIN, "N", "Ctrl+Alt+N", QT_TRANSLATE_NOOP("HotKey", "窗口居中")},
        {MENU, "M", "Ctrl+Alt+M", QT_TRANSLATE_NOOP("HotKey", "显示菜单")},
        {PREFERENCE, "P", "Ctrl+Alt+P", QT_TRANSLATE_NOOP("HotKey", "设置")},
        {HELP, "H", "Ctrl+Alt+H", QT_TRANSLATE_NOOP("HotKey", "帮助")},
        {BACK_CHAPTER, "[", "Ctrl+Alt+[", QT_TRANSLATE_NOOP("HotKey", "上一章")},
        {NEXT_CHAPTER, "]", "Ctrl+Alt+]", QT_TRANSLATE_NOOP("HotKey", "下一章")},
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
