#include "cli/Station.h"

#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "cli/TraceLog.h"
#include "cli/UnitThreads.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "model/DeviceFamily.h"

#include <QCoreApplication>
#include <QSet>

#include <csignal>
#include <map>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("Station", text);
}

// How often the ports are looked at; the window looks once a second.
constexpr int SCAN_INTERVAL = 500; // milliseconds

QString SerialOf(const SerialPortDevice &unit)
{
    return unit.serialNumber.isEmpty() ? QStringLiteral("-") : unit.serialNumber;
}

// A unit stays the same while it stays plugged in on its port.
QString UnitKey(const SerialPortDevice &unit)
{
    return unit.portName + QLatin1Char('\n') + unit.serialNumber;
}

struct StationUnit {
    SerialPortDevice unit;
    enum class State { Busy, Done, NotInProgramMode } state = State::Busy;
    bool toldNotInProgramMode = false;
    bool toldNoRoom = false;
    bool goneMeanwhile = false; // missing from a look at the ports while busy
};

// One unit's turn on its thread.
struct Turn {
    QString key;
    bool notInProgramMode = false;
    UnitOutcome outcome;
};

// A unit that does not answer at all is not in program mode yet: it is left
// alone until it is. Anything else is the action's to find and tell.
void TakeTurn(const SerialPortDevice &unit, const UnitAction &action, const UnitsSettle &settle,
              const StopRequest &stop, Turn &turn)
{
    {
        TComPort probe;
        probe.SetPort(unit.portName);
        if (probe.Open()) {
            const LinkError error = IdentifyDevice(probe).error;
            probe.Close();
            if (error == LinkError::ReplyFailed) {
                turn.notInProgramMode = true;
                return;
            }
        }
    }
    TComPort port;
    port.SetPort(unit.portName);
    turn.outcome = action(port, unit, stop);
    if (settle) {
        UnitOutcomes one{{unit, turn.outcome}};
        settle(one, stop);
        turn.outcome = one.first().second;
    }
}

} // namespace

QString StationLine(const SerialPortDevice &unit, const UnitOutcome &outcome)
{
    return (outcome.status == ExitStatus::Success ? Tr("PASS") : Tr("FAIL")) +
           QStringLiteral("  ") + SerialOf(unit) + QStringLiteral("  ") + unit.portName +
           QStringLiteral("  ") + ResultText(outcome);
}

int RunStation(const CliRequest &request, const UnitAction &action, const UnitsSettle &settle)
{
    TraceLog log;
    if (!OpenLog(request, log))
        return ExitStatus::File;
    UnitThreads threads;
    // Every interrupt of the session has been taken when it ends.
    threads.DropInterrupts();

    std::map<QString, StationUnit> units;
    std::map<int, Turn> turns; // by thread; each stays where it is while its thread runs
    int nextTurn = 0;
    int busy = 0;
    int passed = 0;
    int failed = 0;
    int failedWrites = 0;
    bool stopping = false;
    int quit = 0;
    Note(Tr("waiting for %1 units in program mode; each is done once until it is "
            "unplugged. Ctrl+C ends the session once the units in progress are done.")
             .arg(deviceFamilyName));
    for (;;) {
        if (!stopping) {
            QSet<QString> present;
            for (const SerialPortDevice &port : ScanSerialPorts(SystemRoot())) {
                if (!IsDeviceBridge(port))
                    continue;
                const QString key = UnitKey(port);
                present.insert(key);
                auto found = units.find(key);
                if (found == units.end())
                    found = units.emplace(key, StationUnit{port}).first;
                else if (found->second.state != StationUnit::State::NotInProgramMode)
                    continue;
                int limit = 0;
                if (!threads.RoomForAnother(&limit)) {
                    // Tried again at the next look, once another unit is done.
                    if (!found->second.toldNoRoom)
                        NoteAbout(port.portName,
                                  Tr("%1 waits: too many open files; the limit of %2 open files "
                                     "leaves no room for another unit at the same time.")
                                      .arg(SerialOf(port))
                                      .arg(limit));
                    found->second.toldNoRoom = true;
                    found->second.state = StationUnit::State::NotInProgramMode;
                    continue;
                }
                found->second.state = StationUnit::State::Busy;
                Turn &turn = turns[nextTurn];
                turn.key = key;
                ++busy;
                threads.Start(nextTurn++, [&action, &settle, &threads, &turn, unit = port] {
                    TakeTurn(unit, action, settle, threads.Stopping(), turn);
                });
            }
            for (auto unit = units.begin(); unit != units.end();) {
                if (present.contains(unit->first)) {
                    ++unit;
                } else if (unit->second.state == StationUnit::State::Busy) {
                    unit->second.goneMeanwhile = true;
                    ++unit;
                } else {
                    if (unit->second.state == StationUnit::State::Done)
                        NoteAbout(unit->second.unit.portName,
                                  Tr("%1 unplugged.").arg(SerialOf(unit->second.unit)));
                    unit = units.erase(unit);
                }
            }
        }
        if (stopping && busy == 0)
            break;

        const UnitThreads::Events events = threads.Wait(stopping ? -1 : SCAN_INTERVAL);
        for (int id : events.finished) {
            --busy;
            const Turn turn = turns.at(id);
            turns.erase(id);
            StationUnit &station = units.at(turn.key);
            const SerialPortDevice &unit = station.unit;
            if (turn.notInProgramMode) {
                station.state = StationUnit::State::NotInProgramMode;
                if (!station.toldNotInProgramMode)
                    NoteAbout(unit.portName,
                              Tr("%1 does not answer as a %2 in program mode; waiting for it.")
                                  .arg(SerialOf(unit), deviceFamilyName));
                station.toldNotInProgramMode = true;
            } else {
                UnitOutcome outcome = turn.outcome;
                RecordUnit(log, request, unit, outcome);
                const bool passes = outcome.status == ExitStatus::Success;
                // With --json, standard output holds one JSON object per unit
                // (JSON Lines) and the verdict goes with the messages.
                if (request.json) {
                    if (!WriteOut(UnitJsonLine(request.command, unit, outcome)))
                        ++failedWrites;
                    Complain(StationLine(unit, outcome));
                } else {
                    PrintLine(StationLine(unit, outcome));
                }
                // Said as soon as it happens: the log may be all that is kept.
                TellOutputFailure();
                if (!passes && StandardErrorIsTerminal())
                    RingBell();
                ++(passes ? passed : failed);
                station.state = StationUnit::State::Done;
            }
            // Plugged in again meanwhile, it is a new unit.
            if (station.goneMeanwhile)
                units.erase(turn.key);
        }
        // The first interrupt lets the units in progress finish; the second
        // stops them as an interrupt stops a run of several units.
        for (int signal : events.interrupts) {
            if (signal == SIGQUIT) {
                quit = signal;
            } else if (!stopping) {
                stopping = true;
                Complain(busy == 0 ? Tr("ending the session.")
                                   : Tr("ending the session once the %1 unit(s) in progress are "
                                        "done.")
                                         .arg(busy));
                if (busy > 0)
                    Note(Tr("interrupt again to stop them at their next memory."));
            } else if (!threads.Stopping().Requested()) {
                threads.Stop(signal);
                if (busy > 0)
                    Complain(Tr("stopping the %1 unit(s) in progress at their next memory; a "
                                "firmware update goes on to its end.")
                                 .arg(busy));
            }
        }
        if (quit != 0)
            UnitThreads::EndByUnlessDeferred(quit);
    }
    const QString totals = Tr("%1 passed, %2 failed.").arg(passed).arg(failed);
    if (request.json)
        Complain(totals);
    else
        PrintLine(totals);
    if (failedWrites > 0)
        Complain(Tr("%1 unit line(s) could not be written to standard output.").arg(failedWrites));
    if (failed > 0)
        return ExitStatus::Link;
    return failedWrites == 0 && !OutputFailed() ? ExitStatus::Success : ExitStatus::File;
}
