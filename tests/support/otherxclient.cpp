/*
 * Starts the helper client and reads its output lines until one equals "ready"; only lines read
 * before then are kept. holdsAll() matches requested combinations against the "grabbed" lines.
 * stop() closes the helper's input and falls back to killing it.
 */
#include "otherxclient.h"

OtherXClient::OtherXClient(const QString &program, const QStringList &arguments)
{
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(5000))
        qFatal("the helper client did not start");
    while (!m_lines.contains(QStringLiteral("ready"))) {
        // Each wait for more output may take up to 5 s; a helper that prints nothing in that time
        // ends the test.
        if (!m_process.canReadLine() && !m_process.waitForReadyRead(5000))
            qFatal("the helper client did not get ready");
        while (m_process.canReadLine())
            m_lines << QString::fromLatin1(m_process.readLine()).trimmed();
    }
}

OtherXClient::~OtherXClient()
{
    stop();
}

bool OtherXClient::holdsAll(const QStringList &combinations) const
{
    for (const QString &combination : combinations) {
        // Only exact lines count; for "Ctrl+Alt+Q" the line must read "grabbed Ctrl+Alt+Q".
        if (!m_lines.contains(QStringLiteral("grabbed ") + combination))
            return false;
    }
    return true;
}

void OtherXClient::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // Closing its input is the helper's signal to let go and quit.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}
