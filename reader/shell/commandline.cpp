#include "commandline.h"

#include "buildsettings.h"

#include "files/filename.h"

#include <QDir>
#include <QUrl>

#include <cstdio>

namespace {

void print(FILE *stream, const QString &text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

// A file manager may hand over a URL instead of a path.
QString localPath(const QString &argument)
{
    if (argument.startsWith(QLatin1String("file:")))
        return FileName::fromUrl(QUrl(argument));
    return argument;
}

} // namespace

CommandLine::CommandLine()
    : m_helpOption(m_parser.addHelpOption())
    , m_versionOption(m_parser.addVersionOption())
{
    QCoreApplication::setApplicationVersion(QStringLiteral(READER_VERSION_NAME));
    m_parser.setApplicationDescription(tr("墨隐阅读器：在桌面上读纯文本小说的小窗口。"));
    m_parser.addPositionalArgument(tr("书"), tr("要打开的文本文件；相对路径从当前文件夹算起。"), tr("[书]"));
}

bool CommandLine::hasOptions(int argc, char *argv[])
{
    for (int i = 1; i < argc; ++i) {
        if (argv[i][0] == '-' && argv[i][1] != '\0')
            return true;
    }
    return false;
}

QStringList CommandLine::arguments(int argc, char *argv[])
{
#ifdef Q_OS_WIN
    // Windows hands Qt the arguments as Unicode; argv is a lossy copy.
    Q_UNUSED(argc)
    Q_UNUSED(argv)
    if (QCoreApplication::instance())
        return QCoreApplication::arguments();
#endif
    QStringList list;
    for (int i = 0; i < argc; ++i)
        list << FileName::fromBytes(QByteArray(argv[i]));
    return list;
}

CommandLine::Outcome CommandLine::read(const QStringList &arguments, UnknownOptions unknown)
{
    // An unknown option does not stop the parser, so help and version are
    // answered whatever else the line holds.
    const bool parsed = m_parser.parse(arguments);
    // Only the parser's own answer lists Qt's options; it ends the program.
    if (m_parser.optionNames().contains(QLatin1String("help-all")))
        m_parser.process(arguments);
    if (m_parser.isSet(m_helpOption)) {
        print(stdout, m_parser.helpText());
        return Answered;
    }
    if (m_parser.isSet(m_versionOption)) {
        print(stdout, QStringLiteral("%1 %2\n").arg(QCoreApplication::applicationName(),
                                                    QCoreApplication::applicationVersion()));
        return Answered;
    }
    if (!parsed) {
        if (unknown == LeftToQt)
            return Run;
        print(stderr, tr("%1\n用 --help 查看用法。\n").arg(m_parser.errorText()));
        return Refused;
    }
    const QStringList books = m_parser.positionalArguments();
    if (books.size() > 1) {
        print(stderr, tr("一次只能打开一本书，却给了 %1 个文件。\n用 --help 查看用法。\n").arg(books.size()));
        return Refused;
    }
    const QString named = books.isEmpty() ? QString() : localPath(books.first());
    m_book = named.isEmpty() ? QString() : QDir::cleanPath(QDir(FileName::currentFolder()).absoluteFilePath(named));
    return Run;
}
