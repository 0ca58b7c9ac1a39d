#include "interfacelanguage.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTranslator>

namespace {

const QString QtTranslationName = QStringLiteral("qtbase_zh_CN.qm");

} // namespace

QStringList InterfaceLanguage::qtTranslationFolders(const QString &programDir)
{
    return {programDir + QStringLiteral("/translations"), QLibraryInfo::location(QLibraryInfo::TranslationsPath)};
}

QString InterfaceLanguage::qtTranslationFile(const QString &programDir)
{
    for (const QString &folder : qtTranslationFolders(programDir)) {
        const QString file = folder + QLatin1Char('/') + QtTranslationName;
        if (QFileInfo(file).isFile())
            return file;
    }
    return QString();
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
    auto *own = new QTranslator(app);
    if (own->load(programDir + QStringLiteral("/translations/lang_zh_CN.qm")))
        app->installTranslator(own);
    else
        delete own;
}
