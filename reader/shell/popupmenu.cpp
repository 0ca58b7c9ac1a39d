/*
 * Builds the right-button menu by walking the HotKey action table in order: each entry with menu
 * text becomes an action that emits commandChosen() with its code, the recent-books submenu is
 * inserted right after the OPEN entry and the encoding submenu right after the CLOSE entry.
 * m_commands maps each code to its action so that setCommandChecked() can find it later.
 * setRecentBooks() and setEncoding() rewrite the two submenus whenever the book or the list of
 * books changes; the constructor calls each once, so both submenus start out disabled.
 */
#include "popupmenu.h"

#include "book/textdecoding.h"
#include "files/filename.h"
#include "hotkeys/hotkey.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

// The encodings a book can be read in by hand: the codec's name, and the
// text of its entry where that differs.
struct Encoding
{
    const char *codec;
    const char *text;
};

// An entry whose codec the Qt build cannot decode is skipped when the menu is built, so the
// submenu may list fewer than these eight.
constexpr Encoding Encodings[] = {
    {"UTF-8", nullptr},     {"GB18030", nullptr},   {"Big5", "Big5 (HKSCS)"}, {"UTF-16LE", nullptr},
    {"UTF-16BE", nullptr},  {"Shift_JIS", nullptr}, {"EUC-JP", nullptr},      {"EUC-KR", nullptr},
};

} // namespace

PopupMenu::PopupMenu(QWidget *window)
    : QMenu(window)
{
    for (const HotKey::Action &entry : HotKey::actions) {
        if (entry.menuText) {
            auto *action =
                new QAction(QCoreApplication::translate("MainWindow", entry.menuText), window);
            const int code = entry.code;
            // The code is copied into the lambda, so each action emits its own entry's code rather
            // than the loop's last one.
            connect(action, &QAction::triggered, this, [this, code] { emit commandChosen(code); });
            addAction(action);
            // Should two entries share a code, QHash::insert keeps only the later action.
            m_commands.insert(code, action);
        }
        if (entry.code == HotKey::OPEN) {
            m_recentBooks = addMenu(tr("最近打开"));
            m_recentBooks->setToolTipsVisible(true);
            // An empty list leaves the submenu disabled until a real list arrives.
            setRecentBooks(QStringList());
        }
        if (entry.code == HotKey::CLOSE) {
            m_encodings = addMenu(tr("编码"));
            // The group is exclusive by default, so ticking one encoding unticks the one ticked
            // before.
            auto *group = new QActionGroup(m_encodings);
            m_automatic = m_encodings->addAction(tr("自动检测"));
            m_automatic->setCheckable(true);
            group->addAction(m_automatic);
            // An empty QByteArray is how the automatic choice reaches listeners.
            connect(m_automatic, &QAction::triggered, this, [this] { emit encodingChosen(QByteArray()); });
            m_encodings->addSeparator();
            for (const Encoding &encoding : Encodings) {
                // Qt builds without a codec leave it out.
                if (!canDecodeBookTextAs(encoding.codec))
                    continue;
                QAction *action = m_encodings->addAction(QString::fromLatin1(encoding.text ? encoding.text : encoding.codec));
                action->setCheckable(true);
                // setEncoding() finds the entry to tick by comparing against this stored codec
                // name.
                action->setData(QByteArray(encoding.codec));
                group->addAction(action);
                const QByteArray codec(encoding.codec);
                connect(action, &QAction::triggered, this, [this, codec] { emit encodingChosen(codec); });
            }
            // Starts with no book: submenu disabled, 自动检测 ticked.
            setEncoding(false, false, QByteArray());
        }
        // A separator with a text is drawn by some styles as a labelled
        // section: it gets none.
        if (entry.separatorAfter)
            addSeparator();
    }
}

void PopupMenu::setEncoding(bool hasBook, bool chosen, const QByteArray &encoding)
{
    // Disabling the submenu's own action greys out the whole submenu.
    m_encodings->menuAction()->setEnabled(hasBook);
    // GBK is read as the GB18030 it is part of.
    const QByteArray shown = encoding == "GBK" ? QByteArray("GB18030") : encoding;
    // The label shows the raw detected name while the tick uses the mapped one: for example, a
    // detected "GBK" labels the entry 自动检测（GBK）, and the same "GBK" chosen by hand ticks the
    // GB18030 entry.
    m_automatic->setText(hasBook && !chosen && !encoding.isEmpty()
                             ? tr("自动检测（%1）").arg(QString::fromLatin1(encoding))
                             : tr("自动检测"));
    // Automatic stays ticked whenever nothing was chosen by hand, even with no book open.
    m_automatic->setChecked(!chosen);
    for (QAction *action : m_encodings->actions()) {
        if (action != m_automatic && !action->isSeparator())
            action->setChecked(chosen && action->data().toByteArray() == shown);
    }
}

void PopupMenu::setCommandChecked(int keyCode, bool checked)
{
    // value() yields nullptr for a code without an entry, so such codes are ignored; an entry
    // becomes checkable on its first call here.
    if (QAction *action = m_commands.value(keyCode)) {
        action->setCheckable(true);
        action->setChecked(checked);
    }
}

void PopupMenu::setRecentBooks(const QStringList &paths)
{
    // Removes the previous list's entries before the new ones are added.
    m_recentBooks->clear();
    QStringList names;
    // All names are gathered first so that every entry can count its duplicates.
    for (const QString &path : paths)
        names << FileName::shown(QFileInfo(path).fileName());
    for (int i = 0; i < paths.size(); ++i) {
        const QString &path = paths[i];
        // Books of the same name are told apart by their folder.
        const QString shownPath = QDir::toNativeSeparators(FileName::shown(path));
        // For example, /a/book.txt and /b/book.txt both count "book.txt" twice and so show their
        // full paths, while a name that occurs once is shown alone.
        QString text = names.count(names[i]) > 1 ? shownPath : names[i];
        // A single '&' would be read as a mnemonic marker and vanish from the text.
        text.replace(QLatin1Char('&'), QLatin1String("&&"));
        QAction *entry = m_recentBooks->addAction(text);
        entry->setToolTip(shownPath);
        entry->setEnabled(FileName::isFile(path));
        // The path is copied into the lambda, so each entry keeps its own book after the list is
        // refilled.
        connect(entry, &QAction::triggered, this, [this, path] { emit recentBookChosen(path); });
    }
    m_recentBooks->menuAction()->setEnabled(!paths.isEmpty());
}
