#ifndef REPLYTIMEOUT_H
#define REPLYTIMEOUT_H

#include <QObject>
#include <QTimer>

class QNetworkReply;

// Ends a network reply that takes too long, by aborting it; the reply then
// finishes as usual and its owner asks expired() why. A Stall limit runs
// again from every sign of life (headers, bytes in either direction); a
// Deadline limit counts from the start. The watcher is a child of the
// reply and goes with it.
class ReplyTimeout : public QObject
{
    Q_OBJECT

public:
    enum Kind { Stall, Deadline };

    static void watch(QNetworkReply *reply, int ms, Kind kind);
    static bool expired(const QNetworkReply *reply);

private:
    ReplyTimeout(QNetworkReply *reply, int ms, Kind kind);
    void expire();

    QTimer m_timer;
    bool m_expired = false;
};

#endif
