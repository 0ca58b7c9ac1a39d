#ifndef COMMANDRESULT_H
#define COMMANDRESULT_H

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a command-line tool answered: its exit code (-1 when it did not end
// by itself in time) and its output, both channels together.
struct CommandResult
{
    int exitCode = -1;
    QString output;

    static CommandResult of(const QString &program, const QStringList &arguments, int timeoutMs = 120000,
                            const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment())
    {
        QProcess process;
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.setProcessEnvironment(environment);
        process.start(program, arguments);
        CommandResult result;
        if (!process.waitForFinished(timeoutMs)) {
            process.kill();
            process.waitForFinished(5000);
            result.output = program + QStringLiteral(" did not finish: ");
        } else if (process.exitStatus() == QProcess::NormalExit) {
            result.exitCode = process.exitCode();
        }
        result.output += QString::fromUtf8(process.readAll());
        return result;
    }

    // Lines of the output that begin with prefix ("E:" for the errors of
    // the desktop validators and lintian).
    QStringList linesStartingWith(const QString &prefix) const
    {
        QStringList found;
        for (const QString &line : output.split(QLatin1Char('\n'))) {
            if (line.trimmed().startsWith(prefix))
                found << line;
        }
        return found;
    }
};

#endif
