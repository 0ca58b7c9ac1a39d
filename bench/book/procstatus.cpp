/*
 * Reads single figures of this process from /proc/self/status. Each public call rescans the whole
 * file for its line and returns the first number after the colon, or -1 when the file or the line
 * is missing.
 */
#include "procstatus.h"

#include <QFile>

namespace {

qint64 field(const QByteArray &name)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(name + ':'))
            return line.mid(name.size() + 1).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

} // namespace

qint64 ProcStatus::peakResidentKiB()
{
    return field("VmHWM");
}

qint64 ProcStatus::residentKiB()
{
    return field("VmRSS");
}

qint64 ProcStatus::anonymousResidentKiB()
{
    return field("RssAnon");
}
