#ifndef HOTKEY_H
#define HOTKEY_H

#include <QList>
#include <QStringList>
#include <QString>
#include <QtGlobal>

#include <array>
#include <cstddef>

// The key bindings are the actions of HotKey's table that have a form field,
// picked out at compile time. These helpers stand outside the class because a
// constant inside it cannot call the class's own functions while the class is
// still being defined.
namespace HotKeyTable {

template <typename Action, std::size_t N>
constexpr std::size_t keyedCount(const std::array<Action, N> &actions)
{
    std::size_t count = 0;
    for (const Action &action : actions)
        count += action.fieldStem != nullptr ? 1 : 0;
    return count;
}

template <std::size_t M, typename Action, std::size_t N>
constexpr std::array<Action, M> keyedOnly(const std::array<Action, N> &actions)
{
    std::array<Action, M> keyed{};
    std::size_t next = 0;
    for (const Action &action : actions) {
        if (action.fieldStem != nullptr)
            keyed[next++] = action;
    }
    return keyed;
}

} // namespace HotKeyTable

class HotKey
{
public:
    static constexpr int GLOBAL_OFFSET = 100;

    // In-window codes; the global code of an action is its in-window code
    // plus GLOBAL_OFFSET. EXIT belongs to the popup menu only and can never
    // carry a key. The numbers are the keys under which the INI file keeps
    // the hot keys, so they never change.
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
        AUTO_TURN = 18,

        // For code that names the global key of one action.
        OPEN_G = OPEN + GLOBAL_OFFSET,
        CLOSE_G = CLOSE + GLOBAL_OFFSET,
        CONTENT_G = CONTENT + GLOBAL_OFFSET,
        BOOKMARK_LIST_G = BOOKMARK_LIST + GLOBAL_OFFSET,
        ADD_BOOKMARK_G = ADD_BOOKMARK + GLOBAL_OFFSET,
        FIND_G = FIND + GLOBAL_OFFSET,
        BACK_G = BACK + GLOBAL_OFFSET,
        NEXT_G = NEXT + GLOBAL_OFFSET,
        HIDE_G = HIDE + GLOBAL_OFFSET,
        SHOW_G = SHOW + GLOBAL_OFFSET,
        CENTER_WIN_G = CENTER_WIN + GLOBAL_OFFSET,
        MENU_G = MENU + GLOBAL_OFFSET,
        PREFERENCE_G = PREFERENCE + GLOBAL_OFFSET,
        HELP_G = HELP + GLOBAL_OFFSET,
        BACK_CHAPTER_G = BACK_CHAPTER + GLOBAL_OFFSET,
        NEXT_CHAPTER_G = NEXT_CHAPTER + GLOBAL_OFFSET,
        AUTO_TURN_G = AUTO_TURN + GLOBAL_OFFSET,
    };

    // One action of the reader. The texts are untranslated: `name` in the
    // "HotKey" context (the key settings and notices), `menuText` in the
    // "MainWindow" context (the popup menu), where the translations have
    // always had them.
    struct Action {
        KeyCode code;
        const char *name;
        // Null for an action the popup menu does not offer.
        const char *menuText;
        // The preference form names the action's fields hotkey_<stem> and
        // hotkey_<stem>_g; null for an action without keys.
        const char *fieldStem;
        const char *windowKey;
        const char *globalKey;
        // Whether the popup menu draws a line after this action, shown or not.
        bool separatorAfter;
        // Global keys to take, first free one first, when the desktop holds
        // the default and the user never chose a key of their own. None of
        // them is held by the default set-up of openbox, Xfce, fluxbox,
        // GNOME or KDE Plasma; the defaults of the arrows, T and F are.
        std::array<const char *, 2> globalFallbacks;
    };
    using Binding = Action;

    // The one list of actions, in the popup menu's order: the menu, the key
    // bindings with their defaults, the preference rows and the global codes
    // all come from it.
    static constexpr std::array<Action, 18> actions{{
        {HIDE, QT_TRANSLATE_NOOP("HotKey", "隐藏窗口"), QT_TRANSLATE_NOOP("MainWindow", "隐藏"),
         "hide", "Down", "Ctrl+Alt+Down", false, {{"Ctrl+Alt+Z", "Ctrl+Alt+X"}}},
        {SHOW, QT_TRANSLATE_NOOP("HotKey", "显示窗口"), nullptr,
         "show", "Up", "Ctrl+Alt+Up", false, {{"Ctrl+Alt+W", "Ctrl+Alt+Q"}}},
        {CENTER_WIN, QT_TRANSLATE_NOOP("HotKey", "窗口居中"), nullptr,
         "center_win", "N", "Ctrl+Alt+N", false, {}},
        {MENU, QT_TRANSLATE_NOOP("HotKey", "显示菜单"), nullptr,
         "menu", "M", "Ctrl+Alt+M", true, {}},
        {OPEN, QT_TRANSLATE_NOOP("HotKey", "打开文件"), QT_TRANSLATE_NOOP("MainWindow", "打开文件"),
         "open", "O", "Ctrl+Alt+O", false, {}},
        {CLOSE, QT_TRANSLATE_NOOP("HotKey", "关闭文件"), QT_TRANSLATE_NOOP("MainWindow", "关闭文件"),
         "close", "C", "Ctrl+Alt+C", true, {}},
        {CONTENT, QT_TRANSLATE_NOOP("HotKey", "目录"), QT_TRANSLATE_NOOP("MainWindow", "目录"),
         "content", "T", "Ctrl+Alt+T", false, {{"Ctrl+Alt+Y", "Ctrl+Alt+G"}}},
        {BOOKMARK_LIST, QT_TRANSLATE_NOOP("HotKey", "书签列表"), QT_TRANSLATE_NOOP("MainWindow", "书签"),
         "bookmark_list", "B", "Ctrl+Alt+B", false, {}},
        {ADD_BOOKMARK, QT_TRANSLATE_NOOP("HotKey", "添加书签"), QT_TRANSLATE_NOOP("MainWindow", "添加书签"),
         "add_bookmark", "V", "Ctrl+Alt+V", false, {}},
        {FIND, QT_TRANSLATE_NOOP("HotKey", "查找"), QT_TRANSLATE_NOOP("MainWindow", "查找"),
         "find", "F", "Ctrl+Alt+F", true, {{"Ctrl+Alt+S", "Ctrl+Alt+K"}}},
        {BACK, QT_TRANSLATE_NOOP("HotKey", "上一页"), QT_TRANSLATE_NOOP("MainWindow", "上一页"),
         "back", "Left", "Ctrl+Alt+Left", false, {{"Ctrl+Alt+PgUp", "Ctrl+Alt+U"}}},
        {NEXT, QT_TRANSLATE_NOOP("HotKey", "下一页"), QT_TRANSLATE_NOOP("MainWindow", "下一页"),
         "next", "Right", "Ctrl+Alt+Right", false, {{"Ctrl+Alt+PgDown", "Ctrl+Alt+J"}}},
        {BACK_CHAPTER, QT_TRANSLATE_NOOP("HotKey", "上一章"), QT_TRANSLATE_NOOP("MainWindow", "上一章"),
         "back_chapter", "[", "Ctrl+Alt+[", false, {}},
        {NEXT_CHAPTER, QT_TRANSLATE_NOOP("HotKey", "下一章"), QT_TRANSLATE_NOOP("MainWindow", "下一章"),
         "next_chapter", "]", "Ctrl+Alt+]", false, {}},
        {AUTO_TURN, QT_TRANSLATE_NOOP("HotKey", "自动翻页"), QT_TRANSLATE_NOOP("MainWindow", "自动翻页"),
         "auto_turn", "A", "Ctrl+Alt+A", true, {}},
        {PREFERENCE, QT_TRANSLATE_NOOP("HotKey", "设置"), QT_TRANSLATE_NOOP("MainWindow", "设置"),
         "preference", "P", "Ctrl+Alt+P", false, {}},
        {HELP, QT_TRANSLATE_NOOP("HotKey", "帮助"), QT_TRANSLATE_NOOP("MainWindow", "帮助"),
         "help", "H", "Ctrl+Alt+H", true, {}},
        {EXIT, nullptr, QT_TRANSLATE_NOOP("MainWindow", "退出"),
         nullptr, nullptr, nullptr, false, {}},
    }};

    // The actions that take keys, in the table's order.
    static constexpr std::array<Binding, HotKeyTable::keyedCount(actions)> bindings =
        HotKeyTable::keyedOnly<HotKeyTable::keyedCount(actions)>(actions);

    // Codes are given in the order the actions came. Key settings stored
    // before an action existed may have given its default key to another
    // action; the user's choice wins there, and the later action goes
    // without that key.
    static constexpr int LAST_CODE_OF_OLDER_SETTINGS = NEXT_CHAPTER;

    static constexpr bool isGlobal(int code) { return code > GLOBAL_OFFSET; }
    static constexpr KeyCode globalCode(KeyCode code)
    {
        return static_cast<KeyCode>(code + GLOBAL_OFFSET);
    }

    // All key codes (two for each action with keys) in ascending order: in-window codes, then global ones.
    static QList<KeyCode> codes();
    // The default key text of a key code, empty for a value that is no key code.
    static QString defaultKey(int code);
    // The keys a global code falls back to, in order; empty for in-window
    // codes and for actions whose default no common desktop holds.
    static QStringList fallbackKeys(int code);
    // The action of a key code as the user knows it, translated; empty for a
    // value that is no key code.
    static QString actionName(int code);
    // The in-window code a key code or menu code acts as: a global code acts
    // like its in-window code; anything else is returned as it is.
    static int actionOf(int code);
    // Whether a stored key text can be bound: the empty text (unbound) or
    // exactly one combination whose key is a real, non-modifier key.
    static bool isKeyText(const QString &text);
    // Keys that are no combination by themselves: none, an unknown key, or
    // a modifier alone.
    static bool isModifierOnly(int key);
};

#endif
