#pragma once

// A device command's work on one unit, which knows nothing of how many units
// run or how their results are shown, and the helpers every such action
// uses: the identified port cycle, failures, and stops.

#include "cli/UnitOutcome.h"
#include "link/FirmwareCheck.h"
#include "link/PortDiscovery.h"

#include <QString>

#include <functional>
#include <optional>

class StopRequest;
class TComPort;
struct TransferStop;

// stop: asked between the action's steps; once an interrupt has asked for the
// run to end, a transfer stops before its next memory (a firmware update
// goes on to its end).
using UnitAction = std::function<UnitOutcome(TComPort &port, const SerialPortDevice &unit,
                                             const StopRequest &stop)>;
// Finishes what the action began on every unit, once it has run on all of
// them: may change each outcome. It ends its waits once stop is requested.
using UnitsSettle = std::function<void(UnitOutcomes &units, const StopRequest &stop)>;

// A device command made ready from the request: what it loaded (a settings
// file, an image) went well, or status says why not and the run ends there,
// before any unit is looked for.
struct UnitCommand {
    ExitStatus status = ExitStatus::Success;
    // Once the units are found (none yet for a station): a status ends the
    // run with it before any unit is acted on.
    std::function<std::optional<ExitStatus>(const QList<SerialPortDevice> &units)> before;
    UnitAction action;
    UnitsSettle settle; // may be empty
};

// Opens the port, identifies the unit (IdentifyUnit, or with check the
// firmware check it describes), then runs act with the unit's revision and
// closes the port: the cycle every device action goes through. The
// identification lands in outcome; the result is the first link error.
LinkError IdentifiedCycle(TComPort &port, const SerialPortDevice &unit, UnitOutcome &outcome,
                          const std::function<LinkError(char revision)> &act = {},
                          const FirmwareCheck *check = nullptr);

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
UnitOutcome Failure(const QString &port, ExitStatus status, const QString &failure,
                    UnitOutcome outcome);

// A transfer that stops when stop is requested.
TransferStop StopsWith(const StopRequest &stop);
// A unit that an interrupt stopped: "interrupted: " and how far it got, on
// standard error about the port, with the interrupt's status.
UnitOutcome Interrupted(const QString &port, const StopRequest &stop, const QString &howFar,
                        UnitOutcome outcome);

// "4e", and " (older than 4f)" when the carried firmware is newer.
QString FirmwareAndAge(const DeviceIdentity &identity);
