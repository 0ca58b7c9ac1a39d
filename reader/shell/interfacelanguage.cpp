/*
 * Finds and installs the program's translation and Qt's; each lookup tries a list of folders in
 * order and takes the first file that exists, and a missing file or one that fails to load is
 * skipped.
 */
#include "interfacelanguage.h"

#include "buildsettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString ProgramTranslationName = QStringLiteral("lang_zh_CN.qm");
const QString QtTranslationName = QStringLiteral("qtbase_zh_CN.qm");

QString firstFileIn(const QStringList &folders, const QString &name)
{
    for (const QString &folder : folders) {
        const QString file = folder + QLatin1Char('/') + name;
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
}

// Qt's own translations: Qt 6 asks path() and deprecates location(),
// which Qt 5 alone has.
template <typename Info>
auto qtTranslations(int) -> decltype(Info::path(Info::TranslationsPath))
{
    return Info::path(Info::TranslationsPath);
}

// The literal 0 is an int, so the int overload wins whenever Info::path exists; otherwise its
// substitution fails and this long overload is used.
template <typename Info>
QString qtTranslations(long)
{
    return Info::location(Info::TranslationsPath);
}

} // namespace

QStringList InterfaceLanguage::programTranslationFolders(const QString &programDir)
{
    // The second folder is reached from the program's folder by a relative path fixed at build
    // time and normalised by cleanPath.
    return {programDir + QStringLiteral("/translations"),
            QDir::cleanPath(programDir + QStringLiteral("/" READER_DATA_FROM_BIN "/translations"))};
}

QString InterfaceLanguage::programTranslationFile(const QString &programDir)
{
    return firstFileIn(programTranslationFolders(programDir), ProgramTranslationName);
}

QStringList InterfaceLanguage::qtTranslationFolders(const QString &programDir)
{
    // The program's folders come first, so a shipped copy of Qt's translation overrides Qt's
    // installed one.
    return programTranslationFolders(programDir) << qtTranslations<QLibraryInfo>(0);
}

QString InterfaceLanguage::qtTranslationFile(const QString &programDir)
{
    return firstFileIn(qtTranslationFolders(programDir), QtTranslationName);
}

void InterfaceLanguage::install(QCoreApplication *app, const QString &programDir)
{
    const QString qtFile = qtTranslationFile(programDir);
    if (!qtFile.isEmpty()) {
        auto *qt = new QTranslator(app);
        if (qt->load(qtFile))
            app->installTranslator(qt);
        else
            delete qt;
    }
    // Installed last, so that it is asked first.
    const QString ownFile = programTranslationFile(programDir);
    // The translator is created even when no file was found, and is deleted when there is no file
    // or it fails to load.
    auto *own = new QTranslator(app);
    if (!ownFile.isEmpty() && own->load(ownFile))
        app->installTranslator(own);
    else
        delete own;
}
