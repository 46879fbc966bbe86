#pragma once

// Who records an action and where: the station, the operator and the
// session (one run of a program), the same for every action of the run.

#include "record/RecordedAction.h"

#include <QString>

struct RecordContext {
    QString station;
    QString operatorName;
    QString session;
    QString toolVersion;
};

// The computer's host name.
QString DefaultStationName();
// RURE4_OPERATOR when it is set, else the login name.
QString DefaultOperatorName();
// A new session's id, unique across stations.
QString NewSessionId();

// station and operatorName as given, or their defaults when empty; a new
// session id.
RecordContext MakeRecordContext(const QString &station, const QString &operatorName,
                                const QString &toolVersion);

// A new action of the run: an id of its own, the command, and the run's
// station, operator, session and tool version.
RecordedAction NewRecordedAction(const RecordContext &context, const QString &command);
