#pragma once

// The one engine that runs a device command's unit action: on the units
// named (one, several, --all) or as a station (--watch). It alone chooses
// between the two; the action knows nothing of how many units run, and the
// output sinks (OutputSinks.h) the request chose show the outcomes.

#include "cli/CliRequest.h"
#include "cli/UnitAction.h"
#include "link/PortDiscovery.h"

#include <functional>

// What the engine asks of the system, in place for the tests.
struct UnitEngineSeams {
    // The system's serial ports as a look finds them now (the station looks
    // again and again); the default looks below the system root.
    std::function<QList<SerialPortDevice>()> ports;
    // Whether the unit answers as a device in program mode, asked by the
    // station before its turn; the default opens the port and identifies.
    // A unit whose port does not open answers while it is still attached:
    // the action then says why.
    std::function<bool(const SerialPortDevice &unit)> answers;
    int scanIntervalMs = 500; // how often a station looks at the ports
};

// Runs the command: ends with command.status when it is not Success; else
// finds the units the request names (FindTargets) or, with --watch, runs
// the station; command.before then may end the run.
//
// The units named: the log (--log) is opened first (a file error ends the
// run before any unit). Every unit is acted on on a thread of its own with
// its own port, several at the same time (at most request.jobs; the others
// start in port order as places come free); each outcome then goes to the
// sinks in table order (with settle, once it has run on them all). A unit
// for which the limit of open files leaves no room is not started and
// fails. The status is that of the first unit that failed, or Success. An
// interrupt (SIGINT, SIGTERM, SIGHUP) asks the units to stop (UnitAction);
// once they have, they are recorded, the table or the document follows and
// the status is 128 and the signal. SIGQUIT ends the program at once, once
// no firmware update is in progress.
//
// The station: the ports are looked at every scanIntervalMs; each matching
// unit that appears (of those request.ports names, when it names any) is
// acted on once it answers in program mode (settle for it alone), on a
// thread of its own, and not again until it has been unplugged; beyond
// request.jobs at once, units wait in the order they were plugged in.
//
// Every unit's port has request.replyTimeoutMs as its reply time-out; with
// request.openWaitSeconds it is opened before the action, tried again
// while it does not open. A unit whose action failed on the link is done
// again from its start up to request.retries times, each attempt recorded. An interrupt lets the
// units in progress finish, then the totals and the status follow (StationLinesSink); a second one
// stops the units in progress as in a run of the units named. A unit the limit of open files leaves
// no room for waits until another is done.
ExitStatus RunUnitCommand(const CliRequest &request, const UnitCommand &command,
                          const UnitEngineSeams &seams = {});

// The station's look before a unit's turn: whether the unit answers as a
// device in program mode. A unit whose port does not open, or fails while
// it is asked, answers while it is still among the ports: its action then
// says why. One that has been unplugged meanwhile does not.
bool AnswersInProgramMode(const SerialPortDevice &unit, int replyTimeoutMs,
                          const std::function<QList<SerialPortDevice>()> &ports);
