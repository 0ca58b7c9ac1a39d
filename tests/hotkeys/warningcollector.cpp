/*
 * Installs a handler for every Qt message while the collector lives and keeps only the warning
 * texts in the one active instance; until the destructor puts back the previous handler, no
 * message is passed on to it.
 */
#include "warningcollector.h"

WarningCollector *WarningCollector::s_active = nullptr;

WarningCollector::WarningCollector() : m_previous(qInstallMessageHandler(&WarningCollector::handler))
{
    s_active = this;
}

WarningCollector::~WarningCollector()
{
    qInstallMessageHandler(m_previous);
    s_active = nullptr;
}

void WarningCollector::handler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    Q_UNUSED(context)
    if (type == QtWarningMsg && s_active)
        s_active->messages.append(message);
}
