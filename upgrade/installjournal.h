#ifndef INSTALLJOURNAL_H
#define INSTALLJOURNAL_H

#include <QFile>
#include <QJsonArray>
#include <QList>
#include <QString>

// An append-only record of an installation's steps, one JSON array per
// line, each written before the step it names is taken. A later run reads
// it to undo or finish an installation whose tool was killed; a last line
// cut off by that kill is dropped.
class InstallJournal
{
public:
    explicit InstallJournal(const QString &path);

    // Starts a new journal; fails when one is already there.
    bool create();
    // Goes on with a journal a killed run left behind.
    bool reopen();
    bool append(const QJsonArray &record);
    void close();

    static QList<QJsonArray> read(const QString &path);

private:
    QFile m_file;
};

#endif
