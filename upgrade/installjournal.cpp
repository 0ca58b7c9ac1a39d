#include "installjournal.h"

#include <QJsonDocument>

InstallJournal::InstallJournal(const QString &path)
    : m_file(path)
{
}

bool InstallJournal::create()
{
    return m_file.open(QIODevice::WriteOnly | QIODevice::NewOnly);
}

bool InstallJournal::reopen()
{
    return m_file.open(QIODevice::WriteOnly | QIODevice::Append);
}

bool InstallJournal::append(const QJsonArray &record)
{
    const QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    // Flushed at once: the record must reach the file before the step it
    // announces, or a kill in between would leave a step nobody can undo.
    return m_file.isOpen() && m_file.write(line) == line.size() && m_file.flush();
}

void InstallJournal::close()
{
    m_file.close();
}

QList<QJsonArray> InstallJournal::read(const QString &path)
{
    QList<QJsonArray> records;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return records;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine();
        if (!line.endsWith('\n'))
            break;
        const QJsonDocument document = QJsonDocument::fromJson(line);
        if (!document.isArray())
            break;
        records.append(document.array());
    }
    return records;
}
