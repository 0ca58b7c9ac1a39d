#include "standinportal.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonDocument>
#include <QProcessEnvironment>

StandInPortal::StandInPortal(const QString &program, const QString &busAddress, const QStringList &arguments)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Only the bus address differs from this process's environment, so the child serves on the
    // private bus.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program, arguments);
}

StandInPortal::~StandInPortal()
{
    if (m_process.state() != QProcess::NotRunning) {
        // Closing its input, where command() writes, gives it a chance to end by itself; it is
        // killed only if 3 s pass first.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
}

bool StandInPortal::isReady()
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        collect();
        for (const QJsonObject &line : qAsConst(m_lines)) {
            if (line.value(QStringLiteral("ready")).toBool())
                return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
    }
    return false;
}

void StandInPortal::command(const QString &line)
{
    m_process.write(line.toUtf8() + '\n');
    m_process.waitForBytesWritten(3000);
}

bool StandInPortal::settle()
{
    // What is queued or due at once in this thread goes out first.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    // The stand-in answers in the order messages come from one connection:
    // once it has told of this call, it has told of all before it.
    static int round = 0;
    // Each settle() gets its own token, e.g. settle-1 then settle-2, so a line left from an
    // earlier round cannot end this wait.
    const QString token = QStringLiteral("settle-%1").arg(++round);
    QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
                                                      QStringLiteral("/org/freedesktop/portal/desktop"),
                                                      QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    get << token << QStringLiteral("version");
    QDBusConnection::sessionBus().call(get, QDBus::Block, 10000);
    for (int attempt = 0; attempt < 100; ++attempt) {
        collect();
        for (const QJsonObject &line : qAsConst(m_lines)) {
            if (line.value(QStringLiteral("interface")).toString() == token)
                return true;
        }
        if (m_process.state() == QProcess::NotRunning)
            return false;
        m_process.waitForReadyRead(100);
    }
    return false;
}

QList<QJsonObject> StandInPortal::calls(const QString &method)
{
    collect();
    QList<QJsonObject> found;
    for (const QJsonObject &line : qAsConst(m_lines)) {
        if (line.value(QStringLiteral("call")).toString() == method)
            found.append(line);
    }
    return found;
}

void StandInPortal::collect()
{
    // An unfinished tail waits in m_partial for its newline; a line that is not a JSON object is
    // kept as an empty object.
    m_partial += m_process.readAllStandardOutput();
    int end;
    while ((end = m_partial.indexOf('\n')) >= 0) {
        m_lines.append(QJsonDocument::fromJson(m_partial.left(end)).object());
        m_partial.remove(0, end + 1);
    }
}
