#ifndef TLSTRUST_H
#define TLSTRUST_H

#include <QSslConfiguration>

class QNetworkRequest;

// Every encrypted request of the updater verifies its peer against the
// system's certificate authorities with Qt's default protocols. A private
// update service (and the tests) may name one more authority: the
// environment variable READER_UPDATE_CA_FILE holds the path of a PEM file
// whose certificates are trusted in addition to the system's.
class TlsTrust
{
public:
    static constexpr const char *extraCaVariable = "READER_UPDATE_CA_FILE";

    static QSslConfiguration configuration();
    static void apply(QNetworkRequest &request);
};

#endif
