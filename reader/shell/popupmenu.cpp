#include "popupmenu.h"

#include "hotkeys/hotkey.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

PopupMenu::PopupMenu(QWidget *window)
    : QMenu(window)
{
    for (const HotKey::Action &entry : HotKey::actions) {
        if (entry.menuText) {
            auto *action =
                new QAction(QCoreApplication::translate("MainWindow", entry.menuText), window);
            const int code = entry.code;
            connect(action, &QAction::triggered, this, [this, code] { emit commandChosen(code); });
            addAction(action);
            m_commands.insert(code, action);
        }
        if (entry.code == HotKey::OPEN) {
            m_recentBooks = addMenu(tr("最近打开"));
            m_recentBooks->setToolTipsVisible(true);
            setRecentBooks(QStringList());
        }
        // A separator with a text is drawn by some styles as a labelled
        // section: it gets none.
        if (entry.separatorAfter)
            addSeparator();
    }
}

void PopupMenu::setCommandChecked(int keyCode, bool checked)
{
    if (QAction *action = m_commands.value(keyCode)) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void PopupMenu::setRecentBooks(const QStringList &paths)
{
    m_recentBooks->clear();
    QStringList names;
    for (const QString &path : paths)
        names << QFileInfo(path).fileName();
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        // Books of the same name are told apart by their folder.
        QString text = names.count(names[i]) > 1 ? QDir::toNativeSeparators(path) : names[i];
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *entry = m_recentBooks->addAction(text);
        entry->setToolTip(QDir::toNativeSeparators(path));
        entry->setEnabled(QFileInfo(path).isFile());
        connect(entry, &QAction::triggered, this, [this, path] { emit recentBookChosen(path); });
    }
    m_recentBooks->menuAction()->setEnabled(!paths.isEmpty());
}
