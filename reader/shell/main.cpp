#include "mainwindow.h"
#include "quitonsignals.h"

#include "book/bookmarkwriter.h"

#include <QApplication>
#include <QSessionManager>
#include <QTranslator>

QString getLanguageFile()
{
    return QCoreApplication::applicationDirPath() + "/translations/lang_zh_CN.qm";
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);

    // A missing translation is fine: the texts in the program are Chinese already.
    QTranslator translator;
    translator.load(getLanguageFile(), QString(), QString(), QString());
    app.installTranslator(&translator);

    // The reading position is written behind the page turns: every way out
    // waits for it. A desktop session that ends may not let the program
    // unwind, so it gets the position on disk when it asks to save.
    QuitOnSignals signalQuit;
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager &) { BookmarkWriter::instance().flush(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { BookmarkWriter::instance().flush(); });

    MainWindow window(nullptr);
    window.show();
    return app.exec();
}
