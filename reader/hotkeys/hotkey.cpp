#include "hotkey.h"

#include <QCoreApplication>
#include <QKeySequence>

namespace {

// The names the preferences dialog gives the actions.
struct ActionName {
    HotKey::KeyCode code;
    const char *name;
};

const ActionName actionNames[] = {
    {HotKey::OPEN, QT_TRANSLATE_NOOP("HotKey", "打开文件")},
    {HotKey::CLOSE, QT_TRANSLATE_NOOP("HotKey", "关闭文件")},
    {HotKey::CONTENT, QT_TRANSLATE_NOOP("HotKey", "目录")},
    {HotKey::BOOKMARK_LIST, QT_TRANSLATE_NOOP("HotKey", "书签列表")},
    {HotKey::ADD_BOOKMARK, QT_TRANSLATE_NOOP("HotKey", "添加书签")},
    {HotKey::FIND, QT_TRANSLATE_NOOP("HotKey", "查找")},
    {HotKey::BACK, QT_TRANSLATE_NOOP("HotKey", "上一页")},
    {HotKey::NEXT, QT_TRANSLATE_NOOP("HotKey", "下一页")},
    {HotKey::HIDE, QT_TRANSLATE_NOOP("HotKey", "隐藏窗口")},
    {HotKey::SHOW, QT_TRANSLATE_NOOP("HotKey", "显示窗口")},
    {HotKey::CENTER_WIN, QT_TRANSLATE_NOOP("HotKey", "窗口居中")},
    {HotKey::MENU, QT_TRANSLATE_NOOP("HotKey", "显示菜单")},
    {HotKey::PREFERENCE, QT_TRANSLATE_NOOP("HotKey", "设置")},
    {HotKey::HELP, QT_TRANSLATE_NOOP("HotKey", "帮助")},
    {HotKey::BACK_CHAPTER, QT_TRANSLATE_NOOP("HotKey", "上一章")},
    {HotKey::NEXT_CHAPTER, QT_TRANSLATE_NOOP("HotKey", "下一章")},
};

} // namespace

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

QString HotKey::actionName(int code)
{
    const int action = isGlobal(code) ? code - GLOBAL_OFFSET : code;
    for (const ActionName &entry : actionNames) {
        if (entry.code == action)
            return QCoreApplication::translate("HotKey", entry.name);
    }
    return QString();
}

bool HotKey::isKeyText(const QString &text)
{
    if (text.isEmpty())
        return true;
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.count() != 1)
        return false;
    // Unknown names and modifiers without a key both parse to Key_unknown.
    const int key = sequence[0] & ~static_cast<int>(Qt::KeyboardModifierMask);
    switch (key) {
    case 0:
    case Qt::Key_unknown:
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_Meta:
    case Qt::Key_AltGr:
        return false;
    default:
        return true;
    }
}
