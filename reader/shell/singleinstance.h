#ifndef SINGLEINSTANCE_H
#define SINGLEINSTANCE_H

#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

// Keeps one running reader per user and copy of the program. A later start
// hands its book to the running one through a local socket and ends, so
// that two windows never fight over the global keys and the bookmark files.
class SingleInstance : public QObject
{
    Q_OBJECT

public:
    enum Role {
        // This start is the running reader and listens for later ones.
        Running,
        // A running reader took the book: this start ends.
        HandedOver,
        // A running reader answers nothing (stopped or ending): this start ends.
        Unanswered,
        // No socket could be made, or none that only this user can reach:
        // this start runs on its own (problem() says why, if it is worth
        // saying).
        Alone,
    };

    // How long a later start waits for the running reader to take its book.
    static constexpr int AnswerTimeoutMs = 3000;

    explicit SingleInstance(const QString &socketName, QObject *parent = nullptr);
    ~SingleInstance() override;

    // The socket of this user's reader started from programPath: a file in
    // XDG_RUNTIME_DIR where the session has one, else in a folder of the
    // temporary folder that only this user may enter (made if need be). A
    // name anyone can guess in a folder everyone can write to would let
    // another user answer in the reader's place, or hand it any file.
    // Empty, with *problem, when no such folder can be had. Copies of the
    // program in different folders keep their settings apart and are
    // different readers; links to one program are the same.
    static QString socketNameFor(const QString &programPath, QString *problem = nullptr);

    // Hands book (an absolute path, or empty just to bring the window up) to
    // the running reader or becomes it. A socket left by a reader that died
    // without closing it is taken over.
    Role claim(const QString &book);

    QString socketName() const { return m_socketName; }
    // Why this start runs on its own, when claim() said Alone for a reason
    // the user should hear.
    QString problem() const { return m_problem; }

signals:
    // A later start asked for the window, with its book if it named one.
    void bookHandedOver(const QString &book);

private:
    enum class Contact { Nobody, Answered, Silent, Stranger };
    Contact handOver(const QString &book);
    bool listen();
    void onNewConnection();
    void readRequest(QLocalSocket *client);

    QString m_socketName;
    QString m_problem;
    QLocalServer *m_server = nullptr;
};

#endif
