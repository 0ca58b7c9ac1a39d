#ifndef WARNINGCOLLECTOR_H
#define WARNINGCOLLECTOR_H

#include <QStringList>
#include <QtGlobal>

// Collects every warning written while it lives, so that a test can say
// exactly which warnings a step produced.
class WarningCollector
{
public:
    WarningCollector();
    ~WarningCollector();

    QStringList messages;

private:
    static void handler(QtMsgType type, const QMessageLogContext &context, const QString &message);
    static WarningCollector *s_active;
    QtMessageHandler m_previous;
};

#endif
