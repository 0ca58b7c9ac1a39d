#include "singleinstance.h"

#include "useronly.h"

#include "buildsettings.h"

#include "files/filename.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>

namespace {

// The connection is local: it is made at once or not at all, and a start
// with nobody to hand over to must not wait.
constexpr int ConnectTimeoutMs = 500;
// A Unix socket address holds little more than this.
constexpr int MaxSocketPathBytes = 100;
// A request is the book's path, possibly empty, and a NUL, which no path
// holds; the answer is one byte once the book has been handed on.
constexpr char EndOfRequest = '\0';
constexpr char Taken = '\1';
// Nothing longer is a request from a reader.
constexpr qint64 MaxRequestBytes = 64 * 1024;

} // namespace

SingleInstance::SingleInstance(const QString &socketName, QObject *parent)
    : QObject(parent)
    , m_socketName(socketName)
{
}

SingleInstance::~SingleInstance() = default;

QString SingleInstance::socketNameFor(const QString &programPath, QString *problem)
{
    const QFileInfo program(programPath);
    const QString canonical = program.canonicalFilePath();
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QFile::encodeName(QDir::homePath()));
    hash.addData(QByteArray(1, '\0'));
    hash.addData(QFile::encodeName(canonical.isEmpty() ? program.absoluteFilePath() : canonical));
    const QString name = QStringLiteral(READER_APP_ID "-%1").arg(QString::fromLatin1(hash.result().toHex().left(24)));

    // The session's runtime folder is the user's own.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && UserOnly::ownFolder(runtime)) {
        const QString path = QDir(runtime).filePath(name);
        if (QFile::encodeName(path).size() <= MaxSocketPathBytes)
            return path;
    }
    // The temporary folder is everyone's: the socket goes into a folder of
    // its own there, which must be this user's alone before it is used.
    const QString folder =
        QDir(QDir::tempPath()).filePath(QStringLiteral(READER_APP_ID "-") + UserOnly::userKey());
    QString why;
    if (!UserOnly::privateFolder(folder, &why)) {
        if (problem)
            *problem = QCoreApplication::translate("main", "单实例文件夹 %1 不可用（%2），本次启动不与已在运行的阅读器交接")
                           .arg(folder, why);
        return QString();
    }
    const QString path = QDir(folder).filePath(name);
    if (QFile::encodeName(path).size() > MaxSocketPathBytes) {
        if (problem)
            *problem = QCoreApplication::translate("main", "单实例套接字路径 %1 太长，本次启动不与已在运行的阅读器交接")
                           .arg(path);
        return QString();
    }
    return path;
}

SingleInstance::Role SingleInstance::claim(const QString &book)
{
    // Whether a running reader settled it: it took the book, or it is there
    // but does not answer.
    const auto settledByRunning = [this, &book](Role *role) {
        switch (handOver(book)) {
        case Contact::Answered:
            *role = HandedOver;
            return true;
        case Contact::Silent:
            *role = Unanswered;
            return true;
        case Contact::Stranger:
            // Neither handed anything nor taken over.
            m_problem = QCoreApplication::translate("main", "单实例套接字 %1 属于另一个用户，本次启动不与它交接")
                            .arg(m_socketName);
            *role = Alone;
            return true;
        case Contact::Nobody:
            break;
        }
        return false;
    };

    Role role = Alone;
    if (m_socketName.isEmpty())
        return Alone;
    if (settledByRunning(&role))
        return role;
    if (listen())
        return Running;
    if (m_server->serverError() != QAbstractSocket::AddressInUseError)
        return Alone;

    // The socket is there but nobody answered: either another start has
    // just begun to listen, or a reader died without removing it.
    if (settledByRunning(&role))
        return role;
    QLocalServer::removeServer(m_socketName);
    return listen() ? Running : Alone;
}

SingleInstance::Contact SingleInstance::handOver(const QString &book)
{
    QLocalSocket socket;
    socket.connectToServer(m_socketName);
    if (!socket.waitForConnected(ConnectTimeoutMs))
        return Contact::Nobody;
    // Not even the book's name goes to another user.
    if (!UserOnly::peerIsSameUser(socket.socketDescriptor()))
        return Contact::Stranger;
    QByteArray request = FileName::toBytes(book);
    request.append(EndOfRequest);
    socket.write(request);
    if (!socket.waitForBytesWritten(AnswerTimeoutMs))
        return Contact::Silent;
    if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(AnswerTimeoutMs))
        return Contact::Silent;
    return socket.read(1) == QByteArray(1, Taken) ? Contact::Answered : Contact::Silent;
}

bool SingleInstance::listen()
{
    if (!m_server) {
        m_server = new QLocalServer(this);
        connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    }
    if (!m_server->listen(m_socketName))
        return false;
    // Whatever the umask: no one else may hand this reader a file to open.
    if (!UserOnly::restrictToUser(m_server->fullServerName())) {
        m_server->close();
        return false;
    }
    return true;
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *client = m_server->nextPendingConnection()) {
        if (!UserOnly::peerIsSameUser(client->socketDescriptor())) {
            client->abort();
            client->deleteLater();
            continue;
        }
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QLocalSocket::readyRead, this, [this, client] { readRequest(client); });
        readRequest(client);
    }
}

void SingleInstance::readRequest(QLocalSocket *client)
{
    const QByteArray pending = client->peek(MaxRequestBytes + 1);
    const int end = pending.indexOf(EndOfRequest);
    if (end < 0) {
        if (pending.size() > MaxRequestBytes) {
            client->abort();
            client->deleteLater();
        }
        return;
    }
    client->read(end + 1);
    // Opening the book may run the event loop, in which the other side may
    // give up and the connection go.
    QPointer<QLocalSocket> guard(client);
    emit bookHandedOver(FileName::fromBytes(pending.left(end)));
    if (!guard)
        return;
    client->write(&Taken, 1);
    client->flush();
    client->disconnectFromServer();
}
