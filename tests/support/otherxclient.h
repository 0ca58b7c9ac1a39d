#ifndef OTHERXCLIENT_H
#define OTHERXCLIENT_H

#include <QProcess>
#include <QStringList>

// A second X client (the xkeyclient helper) that takes the focus or grabs
// key combinations on the root window, and holds them until destroyed.
class OtherXClient
{
public:
    // program: the helper's path; arguments: "focus" and combinations such
    // as "Ctrl+Alt+Q". Returns once the helper says it is ready.
    OtherXClient(const QString &program, const QStringList &arguments);
    ~OtherXClient();
    OtherXClient(const OtherXClient &) = delete;
    OtherXClient &operator=(const OtherXClient &) = delete;

    // One line per step: "focused <window>", "grabbed <combo>", "refused <combo>".
    QStringList lines() const { return m_lines; }
    // Whether the helper got every combination it was asked for.
    bool holdsAll(const QStringList &combinations) const;
    void stop();

private:
    QProcess m_process;
    QStringList m_lines;
};

#endif
