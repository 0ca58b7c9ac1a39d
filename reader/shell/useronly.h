#ifndef USERONLY_H
#define USERONLY_H

#include <QString>

// The checks that keep the reader's local socket to its own user: a folder
// only the user can enter, and a peer on the other end of a connection that
// runs as the same user.
class UserOnly
{
public:
    // The folder named path, made if need be with no access for anyone but
    // this user; true only when it is, afterwards, a real folder (no link)
    // owned by this user that no one else may enter or change. Otherwise
    // *problem says why it is not used.
    static bool privateFolder(const QString &path, QString *problem);

    // Whether path is a folder (a link to one counts) owned by this user.
    static bool ownFolder(const QString &path);

    // A name that tells this user's folder from other users' in a shared
    // folder: the user id.
    static QString userKey();

    // Whether the process at the other end of the connected local socket
    // runs as this user.
    static bool peerIsSameUser(qintptr socketDescriptor);

    // Makes the socket file at path readable and writable by this user
    // alone, whatever the umask was when it was made.
    static bool restrictToUser(const QString &path);
};

#endif
