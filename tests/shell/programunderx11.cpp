#include "programunderx11.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>
#include <QThread>

ProgramUnderX11::ProgramUnderX11()
{
    QFile::copy(QStringLiteral(READER_PROGRAM), m_programDir.filePath("reader"));
    QFile::setPermissions(m_programDir.filePath("reader"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

ProgramUnderX11::~ProgramUnderX11()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

std::unique_ptr<QSettings> ProgramUnderX11::settings() const
{
    auto ini = std::make_unique<QSettings>(m_programDir.filePath("myconfig.ini"), QSettings::IniFormat);
#if QT_VERSION < QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 reads and writes INI files as UTF-8 by itself.
    ini->setIniCodec("UTF8");
#endif
    return ini;
}

bool ProgramUnderX11::launch(const QProcessEnvironment &environment, const QStringList &arguments)
{
    m_process.setProcessEnvironment(environment);
    return launch(arguments);
}

// With the environment the process was given, the test's own by default.
bool ProgramUnderX11::launch(const QStringList &arguments)
{
    m_process.setWorkingDirectory(m_workingDir.path());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(m_programDir.filePath("reader"), arguments);
    return m_process.waitForStarted(5000);
}

bool ProgramUnderX11::start(const QString &windowName, const QStringList &arguments)
{
    m_windowId.clear();
    if (!launch(arguments))
        return false;
    for (int attempt = 0; attempt < 100 && m_windowId.isEmpty(); ++attempt) {
        const QString found = xdotool({"search", "--onlyvisible", "--name", windowName}).trimmed();
        m_windowId = found.split('\n', Qt::SkipEmptyParts).value(0);
        if (m_windowId.isEmpty())
            QThread::msleep(100);
    }
    return !m_windowId.isEmpty();
}

std::unique_ptr<QProcess> ProgramUnderX11::startAgain(const QStringList &arguments,
                                                      const QProcessEnvironment &environment) const
{
    auto again = std::make_unique<QProcess>();
    again->setWorkingDirectory(m_workingDir.path());
    again->setProcessEnvironment(environment);
    again->start(m_programDir.filePath("reader"), arguments);
    if (!again->waitForFinished(20000))
        again->kill();
    again->waitForFinished(3000);
    return again;
}

QRect ProgramUnderX11::geometry() const
{
    const QString info = windowInfo();
    auto number = [&info](const char *label) {
        const QRegularExpression pattern(QString("%1:\\s+(-?\\d+)").arg(label));
        return pattern.match(info).captured(1).toInt();
    };
    return QRect(number("Absolute upper-left X"), number("Absolute upper-left Y"), number("Width"),
                 number("Height"));
}

QString ProgramUnderX11::windowInfo() const
{
    return run("xwininfo", {"-id", m_windowId});
}

QString ProgramUnderX11::run(const QString &program, const QStringList &arguments, int *exitCode)
{
    QProcess tool;
    tool.start(program, arguments);
    tool.waitForFinished(10000);
    if (exitCode)
        *exitCode = tool.exitCode();
    return QString::fromUtf8(tool.readAllStandardOutput());
}

QString ProgramUnderX11::xdotool(const QStringList &arguments, int *exitCode)
{
    return run("xdotool", arguments, exitCode);
}

bool ProgramUnderX11::focusOtherClient(QLineEdit &other)
{
    other.setWindowTitle("other client");
    other.setGeometry(700, 500, 200, 40);
    other.show();
    if (!QTest::qWaitForWindowExposed(&other))
        return false;
    xdotool({"windowfocus", "--sync", QString::number(other.winId())});
    return true;
}
