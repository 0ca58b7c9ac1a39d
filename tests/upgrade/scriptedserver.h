#ifndef SCRIPTEDSERVER_H
#define SCRIPTEDSERVER_H

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QTcpServer>

#include <functional>

class QTcpSocket;

struct ScriptedRequest
{
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    qint64 receivedAtMs = 0; // milliseconds since the epoch
};

// A plain HTTP server on loopback whose answers a test writes by hand, for
// what a real server will not do on demand: drop a connection half-way,
// leave out a header, never answer.
class ScriptedServer : public QTcpServer
{
    Q_OBJECT

public:
    using Handler = std::function<void(const ScriptedRequest &, QTcpSocket *)>;

    explicit ScriptedServer(Handler handler, QObject *parent = nullptr);

    bool start();
    QString url(const QString &path) const;
    QList<ScriptedRequest> requests() const;

    // Writes a whole response and closes the connection once it is sent.
    static void respond(QTcpSocket *socket, int status, const QByteArray &headers,
                        const QByteArray &body);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    void readRequest(QTcpSocket *socket);

    Handler m_handler;
    QList<ScriptedRequest> m_requests;
};

#endif
