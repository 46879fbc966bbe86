/*
 * Settles who records and where once for a run, then stamps it on each new action.
 * MakeRecordContext fills in the defaults and draws a session id, and NewRecordedAction copies
 * these into an action, so actions made from one context share a session but not an id.
 */
#include "record/RecordContext.h"

#include <QSysInfo>
#include <QUuid>

#include <pwd.h>
#include <unistd.h>

QString DefaultStationName()
{
    return QSysInfo::machineHostName();
}

QString DefaultOperatorName()
{
    const QString named = qEnvironmentVariable("RURE4_OPERATOR").trimmed();
    if (!named.isEmpty())
        return named;
    // getpwuid gives null when the user has no passwd entry; USER is then the last resort and may
    // be empty.
    if (const passwd *entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return qEnvironmentVariable("USER");
}

QString NewSessionId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

RecordContext MakeRecordContext(const QString &station, const QString &operatorName,
                                const QString &toolVersion)
{
    return {station.isEmpty() ? DefaultStationName() : station,
            operatorName.isEmpty() ? DefaultOperatorName() : operatorName, NewSessionId(),
            toolVersion};
}

RecordedAction NewRecordedAction(const RecordContext &context, const QString &command)
{
    RecordedAction action;
    action.id = QUuid::createUuid();
    action.station = context.station;
    action.operatorName = context.operatorName;
    action.session = context.session;
    action.command = command;
    action.toolVersion = context.toolVersion;
    return action;
}
