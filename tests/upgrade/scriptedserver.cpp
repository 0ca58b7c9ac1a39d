/*
 * Accepts loopback connections and gathers each request's bytes until the head and a body of the
 * length Content-Length gives are both there. It then records the request and passes it, with its
 * socket, to the test's handler, which may answer through respond() or not at all.
 */
#include "scriptedserver.h"

#include <QDateTime>
#include <QHostAddress>
#include <QTcpSocket>

ScriptedServer::ScriptedServer(Handler handler, QObject *parent)
    : QTcpServer(parent)
    , m_handler(std::move(handler))
{
}

bool ScriptedServer::start()
{
    return listen(QHostAddress::LocalHost, 0);
}

QString ScriptedServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
}

QList<ScriptedRequest> ScriptedServer::requests() const
{
    return m_requests;
}

void ScriptedServer::respond(QTcpSocket *socket, int status, const QByteArray &headers,
                             const QByteArray &body)
{
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + " Scripted\r\n"
        + "Connection: close\r\n" + headers;
    // Added only when the caller gave none, so a test can send a length that does not fit the
    // body.
    if (!headers.contains("Content-Length"))
        head += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}

void ScriptedServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    socket->setSocketDescriptor(descriptor);
    connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readRequest(socket); });
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
}

void ScriptedServer::readRequest(QTcpSocket *socket)
{
    // Bytes not yet used stay in the socket's buffer property between readyRead calls.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const int headEnd = buffer.indexOf("\r\n\r\n");
    if (headEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    ScriptedRequest request;
    request.receivedAtMs = QDateTime::currentMSecsSinceEpoch();
    const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.path = requestLine.value(1);
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length").toInt();
    // Example: a head ending at 100 with Content-Length 5 needs 109 bytes; without that header the
    // body is empty.
    if (buffer.size() < headEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    request.body = buffer.mid(headEnd + 4, length);
    socket->setProperty("buffer", buffer.mid(headEnd + 4 + length));
    m_requests.append(request);
    // The request is recorded before the handler runs, so requests() already includes it there.
    m_handler(request, socket);
}
