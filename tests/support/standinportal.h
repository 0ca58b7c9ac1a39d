#ifndef STANDINPORTAL_H
#define STANDINPORTAL_H

#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QStringList>

// The stand-in GlobalShortcuts portal (the portalstandin helper) serving on
// a private session bus, with what it was asked so far.
class StandInPortal
{
public:
    StandInPortal(const QString &program, const QString &busAddress, const QStringList &arguments = {});
    ~StandInPortal();
    StandInPortal(const StandInPortal &) = delete;
    StandInPortal &operator=(const StandInPortal &) = delete;

    // Whether it holds the portal's name on the bus.
    bool isReady();
    // "activate <id>" or "changed <id> <text>": has it emit that signal.
    void command(const QString &line);
    // Once all that this process sent on the session bus so far (after the
    // pending events of this thread ran) has reached it and is counted in
    // calls(); false when it did not answer.
    bool settle();
    // The calls it received with that method name, oldest first.
    QList<QJsonObject> calls(const QString &method);

private:
    void collect();

    QProcess m_process;
    QList<QJsonObject> m_lines;
    QByteArray m_partial;
};

#endif
