#ifndef COMMANDLINE_H
#define COMMANDLINE_H

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QString>
#include <QStringList>

// The reader's command line: at most one book, --help and --version. Help
// and version are printed as command-line programs print them; a wrong
// command line is refused with a message.
class CommandLine
{
    Q_DECLARE_TR_FUNCTIONS(CommandLine)

public:
    enum Outcome {
        // Go on and show the window.
        Run,
        // Help or version was printed: end with success.
        Answered,
        // The command line was wrong and the message printed: end with failure.
        Refused,
    };

    // Options the parser does not know may still be Qt's own (-platform,
    // -style…), which only QApplication takes out of the arguments.
    enum UnknownOptions { LeftToQt, Wrong };

    CommandLine();

    // Whether any argument is an option. Only then is the command line read
    // before the window system is reached, so that --help answers where no
    // display is, and a plain start pays nothing for it.
    static bool hasOptions(int argc, char *argv[]);
    // The arguments as the system gave them: a book's name need not be
    // UTF-8, and Qt's own list would lose its other bytes.
    static QStringList arguments(int argc, char *argv[]);

    Outcome read(const QStringList &arguments, UnknownOptions unknown);

    // The book named, as an absolute path resolved from the folder the
    // program was started in; empty when none was named.
    QString book() const { return m_book; }

private:
    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption;
    QCommandLineOption m_versionOption;
    QString m_book;
};

#endif
