/*
 * Gives a network reply a single-shot timer that aborts the reply when it runs out and records
 * that it did. watch() creates the watcher as a child of the reply, so expired() can find it later
 * among the reply's direct children. The reply's finished signal stops the timer.
 */
#include "replytimeout.h"

#include <QNetworkReply>

ReplyTimeout::ReplyTimeout(QNetworkReply *reply, int ms, Kind kind)
    : QObject(reply)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(ms);
    connect(&m_timer, &QTimer::timeout, this, &ReplyTimeout::expire);
    if (kind == Stall) {
        // QTimer::start on a running timer begins the interval again, so every sign of life
        // postpones the abort.
        const auto restart = [this] { m_timer.start(); };
        connect(reply, &QNetworkReply::metaDataChanged, this, restart);
        connect(reply, &QNetworkReply::downloadProgress, this, restart);
        connect(reply, &QNetworkReply::uploadProgress, this, restart);
    }
    connect(reply, &QNetworkReply::finished, &m_timer, &QTimer::stop);
    m_timer.start();
}

void ReplyTimeout::watch(QNetworkReply *reply, int ms, Kind kind)
{
    // A null, finished or unlimited reply gets no watcher, and expired() then reports false for
    // it.
    if (reply && ms > 0 && !reply->isFinished())
        new ReplyTimeout(reply, ms, kind);
}

bool ReplyTimeout::expired(const QNetworkReply *reply)
{
    // Only direct children are searched, so a watcher on some other object is never mistaken for
    // this reply's.
    const auto *watcher = reply ? reply->findChild<ReplyTimeout *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    return watcher && watcher->m_expired;
}

void ReplyTimeout::expire()
{
    m_expired = true;
    // Aborting makes the reply finish, and its owner then learns from expired() that time ran out.
    if (auto *reply = qobject_cast<QNetworkReply *>(parent()))
        reply->abort();
}
