#ifndef INTERFACELANGUAGE_H
#define INTERFACELANGUAGE_H

#include <QString>
#include <QStringList>

class QCoreApplication;

// Puts the interface in Chinese: the program's own translation and Qt's
// (message-box buttons, the colour and font dialogs, the key field, the
// context menus of text fields, network errors).
class InterfaceLanguage
{
public:
    // Both translations are installed on app and owned by it. A missing
    // file is no fault: the program's own texts are Chinese already, and
    // Qt's stay as they are.
    static void install(QCoreApplication *app, const QString &programDir);

    // The program's own translations folders, first match wins: beside the
    // program (the build folder, a portable copy), then the installed
    // layout's share/<package>/translations.
    static QStringList programTranslationFolders(const QString &programDir);
    static QString programTranslationFile(const QString &programDir);

    // Where Qt's translation is looked for, first match wins: a copy shipped
    // in the program's translations folders, then Qt's own folder.
    static QStringList qtTranslationFolders(const QString &programDir);
    static QString qtTranslationFile(const QString &programDir);
};

#endif
