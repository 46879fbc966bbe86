#pragma once

// Running a device command on one port or, with --all, on each matching port
// in turn: the port cycle, the identification that starts it, what is told
// about a link error, the production record and the closing table.

#include "cli/CliOptions.h"
#include "cli/Targets.h"
#include "link/FirmwareCheck.h"
#include "link/Protocol.h"

#include <QJsonObject>
#include <QString>

#include <functional>

class StopRequest;
class TComPort;
class TraceLog;
struct TransferStop;

// What a command did with one unit.
struct UnitOutcome {
    int status = 0;  // an ExitStatus
    QString detail;  // for the table after "ok", such as the revision; may be empty
    QString failure; // what went wrong, as told on standard error
    FirmwareCheckResult identification;
    QString settingsSha256; // of the settings file sent, written or compared
    QString imageSha256;    // of the firmware image sent to the unit
    // The command's own fields of the unit's JSON object ("settings",
    // "differences", "file"); see UnitJson.
    QJsonObject json;
};

// stop: asked between the action's steps; once an interrupt has asked for the
// run to end, a transfer stops before its next memory (a firmware update
// goes on to its end).
using UnitAction = std::function<UnitOutcome(TComPort &port, const SerialPortDevice &unit,
                                             const StopRequest &stop)>;
using UnitOutcomes = QList<std::pair<SerialPortDevice, UnitOutcome>>;
// Finishes what the action began on every unit, once it has run on all of
// them: may change each outcome. It ends its waits once stop is requested.
using UnitsSettle = std::function<void(UnitOutcomes &units, const StopRequest &stop)>;

// The ports the request names, found below the system root.
Targets FindTargets(const CliRequest &request);

// Opens --log when given (a file error ends it before any unit), runs the
// action on each target with a port set to it, records each unit with the
// result the table shows, and with --all ends with the table of ports and
// results; with --json it ends with the JSON document of the units instead
// (a status File when it could not be written). Every target is acted on on
// a thread of its own with its own port, several at the same time; the table
// and the log keep their order. A unit for which the limit of open files
// leaves no room is not started and fails. A unit whose row could not be
// recorded counts as failed (status File when it had succeeded). Returns
// the status of the first unit that failed, or Success. With settle, the
// units are recorded once it has run. An interrupt (SIGINT, SIGTERM, SIGHUP)
// asks the units to stop (UnitAction); once they have, they are recorded,
// the table or the document follows and the status is Interrupted. SIGQUIT
// ends the program at once, once no firmware update is in progress. With
// --watch, runs the station instead (RunStation).
int RunOnTargets(const CliRequest &request, const Targets &targets, const UnitAction &action,
                 const UnitsSettle &settle = {});

// "ok", "ok: " and the detail, or the failure: the unit's result as the
// table and the log show it.
QString ResultText(const UnitOutcome &outcome);
// Opens --log when given; false when it cannot be used, which has been said.
bool OpenLog(const CliRequest &request, TraceLog &log);
// Appends the unit's row to an open log. A row that cannot be written makes
// the unit fail (status File when it had succeeded), and is said.
void RecordUnit(TraceLog &log, const CliRequest &request, const SerialPortDevice &unit,
                UnitOutcome &outcome);

// Identifies the device on the open port. Where the window would offer the
// firmware update, a note on standard error names update-firmware instead;
// where the carried image may not go to the unit, the note says so.
FirmwareCheckResult IdentifyUnit(TComPort &port, const SerialPortDevice &unit);

// Why update-firmware does not send the stand-in image to an outdated unit,
// and how to get a copy that can update it.
QString StandInRefusal(const DeviceIdentity &identity);

// The outcome of a link error: its number and text, and the note when there
// is one, on standard error.
UnitOutcome LinkFailure(const TComPort &port, LinkError error, UnitOutcome outcome,
                        const QString &note = QString());
// Any other failure: said on standard error about the port.
UnitOutcome Failure(const TComPort &port, int status, const QString &failure, UnitOutcome outcome);

// A transfer that stops when stop is requested.
TransferStop StopsWith(const StopRequest &stop);
// A unit that an interrupt stopped: "interrupted: " and how far it got, on
// standard error about the port, with the interrupt's status.
UnitOutcome Interrupted(const TComPort &port, const StopRequest &stop, const QString &howFar,
                        UnitOutcome outcome);

// Whether a command prints its result for a single unit as text: not with
// --all, which ends with the table, nor with --json.
bool PrintsUnitResult(const CliRequest &request);

// "4e", and " (older than 4f)" when the carried firmware is newer.
QString FirmwareText(const DeviceIdentity &identity);
