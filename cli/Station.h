#pragma once

// The production station (--watch): units are acted on as they are plugged
// in, each once, until an interrupt ends the session.

#include "cli/CliOptions.h"
#include "cli/DeviceRun.h"

// Watches the system's ports as the window does and, for each matching unit
// that appears, waits until it answers in program mode, then runs the action
// (and settle, for that unit alone) on a thread of its own: several units
// are done at the same time. Each unit done gets one line on standard
// output, PASS or FAIL with its serial number, port and result (the bell
// rings on FAIL when standard error is a terminal), and its row in --log. A
// unit done is not done again until it has been unplugged. An interrupt
// (SIGINT, SIGTERM, SIGHUP) lets the units in progress finish, prints the
// session's totals and returns Success when none failed, Link when one did,
// File when results could not be written to standard output; a second one
// stops the units in progress as an interrupt stops a run of several units
// (UnitAction). SIGQUIT ends the program at once, once no firmware update is
// in progress. A unit the limit of open files leaves no room for waits
// until another is done.
int RunStation(const CliRequest &request, const UnitAction &action, const UnitsSettle &settle);

// The line that tells how a unit went: "PASS  SIM0001  ttyUSB0  ok".
QString StationLine(const SerialPortDevice &unit, const UnitOutcome &outcome);
