#include "popupmenu.h"

#include "hotkeys/hotkey.h"

#include <QAction>
#include <QCoreApplication>

namespace {

struct Entry {
    const char *text;
    int code;
};

constexpr int Separator = 0;

// A null text marks a separator.
constexpr Entry entries[] = {
    {QT_TRANSLATE_NOOP("MainWindow", "隐藏"), HotKey::HIDE},
    {nullptr, Separator},
    {QT_TRANSLATE_NOOP("MainWindow", "打开文件"), HotKey::OPEN},
    {QT_TRANSLATE_NOOP("MainWindow", "关闭文件"), HotKey::CLOSE},
    {nullptr, Separator},
    {QT_TRANSLATE_NOOP("MainWindow", "目录"), HotKey::CONTENT},
    {QT_TRANSLATE_NOOP("MainWindow", "书签"), HotKey::BOOKMARK_LIST},
    {QT_TRANSLATE_NOOP("MainWindow", "添加书签"), HotKey::ADD_BOOKMARK},
    {QT_TRANSLATE_NOOP("MainWindow", "查找"), HotKey::FIND},
    {nullptr, Separator},
    {QT_TRANSLATE_NOOP("MainWindow", "上一页"), HotKey::BACK},
    {QT_TRANSLATE_NOOP("MainWindow", "下一页"), HotKey::NEXT},
    {QT_TRANSLATE_NOOP("MainWindow", "上一章"), HotKey::BACK_CHAPTER},
    {QT_TRANSLATE_NOOP("MainWindow", "下一章"), HotKey::NEXT_CHAPTER},
    {nullptr, Separator},
    {QT_TRANSLATE_NOOP("MainWindow", "设置"), HotKey::PREFERENCE},
    {QT_TRANSLATE_NOOP("MainWindow", "帮助"), HotKey::HELP},
    {nullptr, Separator},
    {QT_TRANSLATE_NOOP("MainWindow", "退出"), HotKey::EXIT},
};

} // namespace

PopupMenu::PopupMenu(QWidget *window)
    : QMenu(window)
{
    for (const Entry &entry : entries) {
        // A separator with a text is drawn by some styles as a labelled
        // section: it gets none.
        if (entry.code == Separator) {
            addSeparator();
            continue;
        }
        auto *action = new QAction(QCoreApplication::translate("MainWindow", entry.text), window);
        const int code = entry.code;
        connect(action, &QAction::triggered, this, [this, code] { emit commandChosen(code); });
        addAction(action);
    }
}
