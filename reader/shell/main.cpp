#include "interfacelanguage.h"
#include "mainwindow.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    // Sizes follow the screen's scale: at 192 DPI the windows are twice as
    // large, not half as readable. Must be set before the application exists.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    QApplication app(argc, argv);
    InterfaceLanguage::install(&app, QCoreApplication::applicationDirPath());

    MainWindow window(nullptr);
    window.show();
    return app.exec();
}
