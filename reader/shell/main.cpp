#include "commandline.h"
#include "dialogscreenfit.h"
#include "interfacelanguage.h"
#include "mainwindow.h"
#include "quitonsignals.h"
#include "singleinstance.h"

#include "buildsettings.h"

#include "book/bookmarkwriter.h"
#include "book/pagehint.h"

#include <QApplication>
#include <QSessionManager>

#include <cstdio>

int main(int argc, char *argv[])
{
    PageHint::keepLargeBuffersMapped();

    // Sizes follow the screen's scale: at 192 DPI the windows are twice as
    // large, not half as readable. Must be set before the application exists.
    // Qt 6 always scales, and deprecates the switches.
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
#endif
    // No window of the reader draws with OpenGL. Otherwise the first window
    // loads the OpenGL driver, only to offer it to widgets that never ask,
    // before it can show: with a software driver that takes longer than all
    // the rest of the start.
    QCoreApplication::setAttribute(Qt::AA_ForceRasterWidgets);

    // --help and --version answer without a display, before the window
    // system is reached.
    if (CommandLine::hasOptions(argc, argv)) {
        int count = argc;
        QCoreApplication console(count, argv);
        InterfaceLanguage::install(&console, QCoreApplication::applicationDirPath());
        CommandLine early;
        const CommandLine::Outcome outcome = early.read(CommandLine::arguments(count, argv), CommandLine::LeftToQt);
        if (outcome != CommandLine::Run)
            return outcome == CommandLine::Answered ? 0 : 1;
    }

    QApplication app(argc, argv);
    // An installed copy keeps its settings in ~/.config/<package>/, and the
    // desktop matches the window to its entry by this name.
    QCoreApplication::setApplicationName(QStringLiteral(READER_PACKAGE));
    QCoreApplication::setApplicationVersion(QStringLiteral(READER_VERSION_NAME));
    QGuiApplication::setDesktopFileName(QStringLiteral(READER_DESKTOP_ID));
    InterfaceLanguage::install(&app, QCoreApplication::applicationDirPath());
    CommandLine commandLine;
    // What Qt took for itself is gone from argv by now.
    switch (commandLine.read(CommandLine::arguments(argc, argv), CommandLine::Wrong)) {
    case CommandLine::Run:
        break;
    case CommandLine::Answered:
        return 0;
    case CommandLine::Refused:
        return 1;
    }

    QString instanceProblem;
    SingleInstance instance(SingleInstance::socketNameFor(QCoreApplication::applicationFilePath(), &instanceProblem));
    switch (instance.claim(commandLine.book())) {
    case SingleInstance::Running:
        break;
    case SingleInstance::Alone:
        if (instanceProblem.isEmpty())
            instanceProblem = instance.problem();
        if (!instanceProblem.isEmpty())
            std::fputs(qPrintable(instanceProblem + QLatin1Char('\n')), stderr);
        break;
    case SingleInstance::HandedOver:
        return 0;
    case SingleInstance::Unanswered:
        std::fputs(qPrintable(QCoreApplication::translate("main", "墨隐阅读器已在运行，但没有回应。\n")), stderr);
        return 1;
    }

    DialogScreenFit dialogFit;
    app.installEventFilter(&dialogFit);

    // The reading position is written behind the page turns: every way out
    // waits for it. A desktop session that ends may not let the program
    // unwind, so it gets the position on disk when it asks to save.
    QuitOnSignals signalQuit;
    QObject::connect(&app, &QGuiApplication::commitDataRequest,
                     [](QSessionManager &) { BookmarkWriter::instance().flush(); });
    QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { BookmarkWriter::instance().flush(); });

    MainWindow window(nullptr, commandLine.book());
    QObject::connect(&instance, &SingleInstance::bookHandedOver, &window, &MainWindow::openHandedOverBook);
    window.show();
    return app.exec();
}
