#include "mainwindow.h"

#include <QApplication>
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

    MainWindow window(nullptr);
    window.show();
    return app.exec();
}
