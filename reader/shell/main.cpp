#include "dialogscreenfit.h"
#include "interfacelanguage.h"
#include "mainwindow.h"
#include "quitonsignals.h"

#include "buildsettings.h"

#include "book/bookmarkwriter.h"

#include <QApplication>
#include <QSessionManager>

int main(int argc, char *argv[])
{
    // Sizes follow the screen's scale: at 192 DPI the windows are twice as
    // large, not half as readable. Must be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    // An installed copy keeps its settings in ~/.config/<package>/, and the
    // desktop matches the window to its entry by this name.
    QCoreApplication::setApplicationName(QStringLiteral(READER_PACKAGE));
    QCoreApplication::setApplicationVersion(QStringLiteral(READER_VERSION_NAME));
    QGuiApplication::setDesktopFileName(QStringLiteral(READER_DESKTOP_ID));
    InterfaceLanguage::install(&app, QCoreApplication::applicationDirPath());
    DialogScreenFit dialogFit;
    app.installEventFilter(&dialogFit);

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
