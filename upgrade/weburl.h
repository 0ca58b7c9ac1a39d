#ifndef WEBURL_H
#define WEBURL_H

#include <QNetworkRequest>
#include <QString>

class QNetworkReply;
class QObject;
class QUrl;

// Addresses that come from the update service are only ever fetched or
// handed to the desktop when they are plain web addresses: anything else
// (file:, custom schemes with registered handlers) could make a local
// program act on a remote party's behalf.
bool isWebUrl(const QUrl &url);

// What the updater itself fetches (the service, packages, signatures and
// every redirection on the way) must come over verified TLS. Plain http is
// allowed only to this machine (127.0.0.0/8, ::1, localhost), where tests
// and local mirrors listen and nobody can listen in between.
bool isSecureWebUrl(const QUrl &url);
bool isLoopbackHost(const QString &host);

// The redirections a download follows (301, 302, 303, 307, 308), and how
// many of them in a row.
constexpr int maxRedirections = 5;
bool isRedirection(int httpStatus);
QUrl redirectionTarget(const QNetworkReply *reply);
// Why the hop to `target`, after `hopsSoFar` earlier ones, is not taken;
// empty when it may be.
QString redirectionRefusal(const QUrl &target, int hopsSoFar);

// A request for anything the updater fetches: checked against the
// updater's certificates, and with every redirection left to the caller,
// which checks each hop as above.
QNetworkRequest updaterRequest(const QUrl &url);

// Lets go of a reply that is still out: no more signals to `receiver`, the
// transfer aborted, the object deleted later, the pointer cleared.
void discardReply(QNetworkReply *&reply, QObject *receiver);

#endif
