#include "cli/UnitEngine.h"

#include "cli/LiveProgress.h"
#include "cli/Messages.h"
#include "cli/OutputSinks.h"
#include "cli/RecordSink.h"
#include "cli/StationScreenSink.h"
#include "cli/Targets.h"
#include "cli/Terminal.h"
#include "cli/UnitThreads.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/PortCycle.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "model/DeviceFamily.h"
#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QSet>

#include <csignal>
#include <deque>
#include <map>
#include <optional>
#include <vector>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("UnitEngine", text);
}

// How often a port that does not open is tried again.
constexpr int OPEN_RETRY_INTERVAL_MS = 100;

QString SerialOf(const SerialPortDevice &unit)
{
    return unit.serialNumber.isEmpty() ? QStringLiteral("-") : unit.serialNumber;
}

QList<SerialPortDevice> SystemPorts()
{
    return ScanSerialPorts(SystemRoot());
}

// What the request asks of every unit's link.
struct LinePace {
    int openWaitSeconds = 0;
    int replyTimeoutMs = DEFAULT_REPLY_TIMEOUT_MS;
    int retries = 0;
    int jobs = DEFAULT_JOBS;
};

LinePace PaceOf(const CliRequest &request)
{
    return {request.openWaitSeconds, request.replyTimeoutMs, request.retries, request.jobs};
}

// A unit that does not answer at all is not in program mode yet; anything
// else is the action's to find and tell.

// One attempt of the action on one unit with a port of its own, its times
// and its unit. With an open wait the port is opened here first, tried
// again while it does not open; the action's port cycle then finds it open.
UnitOutcome Attempt(const UnitAction &action, const SerialPortDevice &unit, const StopRequest &stop,
                    const LinePace &pace)
{
    const QDateTime started = QDateTime::currentDateTimeUtc();
    TComPort port;
    port.SetPort(unit.portName);
    port.Timeouts.ReadTotalConstant = pace.replyTimeoutMs;
    UnitOutcome outcome;
    bool opened = true;
    if (pace.openWaitSeconds > 0) {
        OpenPatience patience;
        patience.waitMs = pace.openWaitSeconds * 1000;
        patience.intervalMs = OPEN_RETRY_INTERVAL_MS;
        patience.stopped = [&stop] { return stop.Requested(); };
        patience.tryingAgain = [&unit, &pace] {
            NoteAbout(unit.portName, Tr("the port does not open yet; trying again for up to %1 s.")
                                         .arg(pace.openWaitSeconds));
        };
        opened = OpenWithin(port, patience);
        if (!opened && stop.Requested())
            outcome = Interrupted(unit.portName, stop, Tr("its port had not opened yet"), outcome);
        else if (!opened)
            outcome =
                LinkFailure(port, LinkError::PortNotOpened, outcome,
                            Tr("Not opened after trying for %1 s.").arg(pace.openWaitSeconds));
    }
    if (opened)
        outcome = action(port, unit, stop);
    port.Close();
    outcome.unit = unit;
    outcome.started = started;
    outcome.ended = QDateTime::currentDateTimeUtc();
    return outcome;
}

// A unit that failed on the link is done again; a difference, a file, an
// interrupt or a unit not started is not.
bool WorthAnotherAttempt(const UnitOutcome &outcome, const StopRequest &stop)
{
    return outcome.status == ExitStatus::Link && outcome.linkError != LinkError::None &&
           !stop.Requested();
}

void MarkAttempt(UnitOutcome &outcome, int attempt, int attempts)
{
    const QString which = Tr("attempt %1 of %2").arg(attempt).arg(attempts);
    if (outcome.status == ExitStatus::Success)
        outcome.detail =
            outcome.detail.isEmpty() ? which : outcome.detail + QStringLiteral("; ") + which;
    else
        outcome.failure += QStringLiteral(" (") + which + QLatin1Char(')');
}

// The action on one unit, done again from its start after a link error as
// often as the request allows; the outcome is the last attempt's, with the
// earlier ones in it.
UnitOutcome ActOn(const UnitAction &action, const SerialPortDevice &unit, const StopRequest &stop,
                  const LinePace &pace)
{
    const int attempts = pace.retries + 1;
    std::vector<UnitOutcome> earlier;
    for (int attempt = 1;; ++attempt) {
        UnitOutcome outcome = Attempt(action, unit, stop, pace);
        const bool again = attempt < attempts && WorthAnotherAttempt(outcome, stop);
        if (again || attempt > 1)
            MarkAttempt(outcome, attempt, attempts);
        if (!again) {
            outcome.earlierAttempts = std::move(earlier);
            return outcome;
        }
        NoteAbout(unit.portName, Tr("doing %1 again from the start: attempt %2 of %3.")
                                     .arg(SerialOf(unit))
                                     .arg(attempt + 1)
                                     .arg(attempts));
        earlier.push_back(std::move(outcome));
    }
}

// Settles the units; each outcome stays its unit's, whatever settle made of it.
void Settle(const UnitsSettle &settle, UnitOutcomes &units, const StopRequest &stop)
{
    const UnitOutcomes before = units;
    settle(units, stop);
    const QDateTime ended = QDateTime::currentDateTimeUtc();
    for (qsizetype index = 0; index < units.size(); ++index) {
        units[index].unit = before.at(index).unit;
        units[index].started = before.at(index).started;
        units[index].ended = ended;
    }
}

// A unit the limit of open files leaves no room for.
UnitOutcome NotStarted(const SerialPortDevice &unit, int limit)
{
    UnitOutcome outcome;
    outcome.unit = unit;
    outcome.started = outcome.ended = QDateTime::currentDateTimeUtc();
    return Failure(unit.portName, ExitStatus::Link,
                   Tr("not started: too many open files; the limit of %1 open files leaves no "
                      "room for another unit at the same time. Raise it (ulimit -n) or act on "
                      "fewer units.")
                       .arg(limit),
                   outcome);
}

void UnitStarted(OutputSinks &sinks, const SerialPortDevice &unit)
{
    for (const auto &sink : sinks)
        sink->UnitStarted(unit);
}

void UnitDone(OutputSinks &sinks, UnitOutcome &outcome)
{
    for (const auto &sink : sinks)
        sink->UnitDone(outcome);
}

ExitStatus RunEnded(OutputSinks &sinks, const UnitOutcomes &units, ExitStatus status)
{
    for (const auto &sink : sinks)
        status = sink->RunEnded(units, status);
    return status;
}

// The live lines of the units in progress, for a person at a terminal
// watching several units or a station: never in a pipe or a file, nor with
// --quiet or --json.
bool ShowsLiveProgress(const CliRequest &request)
{
    return (request.watch || request.Batch()) && !request.json && !request.quiet && !Quiet() &&
           StandardErrorIsTerminal();
}

// The live lines first, when shown: a unit's line goes before its result
// comes. Then the log, when asked for: a unit's row goes before what else is
// shown of it, once the unit's own result has been written.
std::optional<OutputSinks> ChosenSinks(const CliRequest &request, LiveProgressSink **live)
{
    OutputSinks sinks;
    *live = nullptr;
    if (ShowsLiveProgress(request)) {
        auto lines = std::make_unique<LiveProgressSink>();
        *live = lines.get();
        sinks.push_back(std::move(lines));
    }
    if (!request.watch && !request.Batch() && !request.json)
        sinks.push_back(std::make_unique<UnitLineSink>());
    // Before the log, so that the row holds the hook's verdict.
    if (!request.onPass.isEmpty() || !request.onFail.isEmpty())
        sinks.push_back(std::make_unique<HookSink>(request.command, request.onPass, request.onFail,
                                                   request.hookTimeoutSeconds));
    if (!request.logFile.isEmpty()) {
        auto log = std::make_unique<TraceLogSink>(request.command, request.logFile);
        if (!log->Open())
            return std::nullopt;
        sinks.push_back(std::move(log));
    }
    // After the hooks and the log, so that the record holds their verdicts;
    // before the station's summary, which tells what waits to be sent.
    std::shared_ptr<RecordWaiting> recordWaiting;
    std::function<int()> recordWaitingCount;
    if (request.record.engine != RecordTarget::Engine::None) {
        recordWaiting = std::make_shared<RecordWaiting>();
        auto record = std::make_unique<RecordSink>(request, recordWaiting);
        recordWaitingCount = record->WaitingCount();
        sinks.push_back(std::move(record));
    }
    // After the hooks and the log, so that a tile shows the unit's verdict.
    if (request.serve) {
        auto screen = std::make_unique<StationScreenSink>(request, recordWaitingCount);
        if (!screen->Start())
            return std::nullopt;
        sinks.push_back(std::move(screen));
    }
    if (request.watch)
        sinks.push_back(
            std::make_unique<StationLinesSink>(request.command, request.json, recordWaiting));
    else if (request.json)
        sinks.push_back(std::make_unique<JsonDocumentSink>(request.command));
    else if (request.Batch())
        sinks.push_back(std::make_unique<TableSink>());
    return sinks;
}

// Runs the action on each unit, each on a thread of its own with its own
// port, all at the same time, then settle, when given, on a thread too. Each
// unit's output and its outcome's turn at the sinks follow those of the
// units before it, as soon as it is done (with settle, once that has run);
// with several units its output is held back until then. The first SIGINT,
// SIGTERM or SIGHUP asks the units to stop (a transfer at its next memory,
// an update at its end, settle's waits at once) and is what the run ends
// with; SIGQUIT ends the program at once, unless a firmware update is in
// progress: then once none is.
ExitStatus RunOnUnits(const QList<SerialPortDevice> &units, const UnitCommand &command,
                      const LinePace &pace, OutputSinks &sinks, LiveProgressSink *live)
{
    // Until the results are out, an interrupt that comes once the units are
    // done changes nothing.
    UnitThreads threads(units.size() > 1);
    threads.DropInterrupts();
    const std::size_t count = std::size_t(units.size());
    const bool several = count > 1;
    std::vector<UnitOutcome> outcomes(count);
    std::vector<QByteArray> outputs(count);
    std::vector<bool> finished(count, false);
    // At most pace.jobs units at once; the others start in port order as
    // those before them end. None starts once an interrupt has come.
    std::size_t toStart = 0;
    int active = 0;
    const auto startNext = [&] {
        for (; toStart < count && active < pace.jobs && !threads.Stopping().Requested();
             ++toStart) {
            const std::size_t index = toStart;
            const SerialPortDevice &unit = units.at(qsizetype(index));
            int limit = 0;
            if (!threads.RoomForAnother(&limit)) {
                outcomes[index] = NotStarted(unit, limit);
                finished[index] = true;
                continue;
            }
            ++active;
            if (live)
                live->Begin(unit);
            UnitStarted(sinks, unit);
            threads.Start(int(index), [&, index, several] {
                std::optional<CapturedOutput> captured;
                if (several)
                    captured.emplace();
                outcomes[index] =
                    ActOn(command.action, units.at(qsizetype(index)), threads.Stopping(), pace);
                if (captured)
                    outputs[index] = captured->Take();
            });
        }
        for (; toStart < count && threads.Stopping().Requested(); ++toStart) {
            UnitOutcome &outcome = outcomes[toStart];
            outcome.unit = units.at(qsizetype(toStart));
            outcome.started = outcome.ended = QDateTime::currentDateTimeUtc();
            outcome = Interrupted(outcome.unit.portName, threads.Stopping(),
                                  Tr("not started; it was waiting its turn"), outcome);
            finished[toStart] = true;
        }
    };
    startNext();
    UnitOutcomes done;
    int interrupt = 0;
    const int settleId = int(count);
    bool settling = false;
    bool settled = !command.settle;
    int quit = 0;
    std::size_t next = 0;
    for (;;) {
        for (; next < count && finished[next]; ++next) {
            if (!outputs[next].isEmpty())
                WriteOut(outputs[next]);
            if (!command.settle)
                UnitDone(sinks, outcomes[next]);
        }
        if (next == count && !settling && !settled) {
            for (const UnitOutcome &outcome : outcomes)
                done << outcome;
            settling = true;
            threads.Start(settleId, [&] { Settle(command.settle, done, threads.Stopping()); });
        }
        if (next == count && settled)
            break;
        const UnitThreads::Events events = threads.Wait(-1);
        for (int id : events.finished) {
            if (id == settleId) {
                settled = true;
            } else {
                finished[std::size_t(id)] = true;
                --active;
                if (live)
                    live->End(units.at(id).portName);
            }
        }
        for (int signal : events.interrupts) {
            if (signal == SIGQUIT) {
                quit = signal;
            } else if (interrupt == 0) {
                interrupt = signal;
                threads.Stop(signal);
                Complain(Tr("interrupted: ending once the units in progress have stopped; a "
                            "transfer stops before its next memory, a firmware update goes on "
                            "to its end."));
            } else {
                Complain(Tr("ending already, once the units in progress have stopped; SIGQUIT "
                            "ends at once, without their results, as soon as no firmware update "
                            "is in progress."));
            }
        }
        if (quit != 0)
            UnitThreads::EndByUnlessDeferred(quit);
        startNext();
    }
    if (command.settle)
        for (UnitOutcome &outcome : done)
            UnitDone(sinks, outcome);
    else
        for (const UnitOutcome &outcome : outcomes)
            done << outcome;
    ExitStatus status = ExitStatus::Success;
    for (const UnitOutcome &outcome : done)
        if (status == ExitStatus::Success)
            status = outcome.status;
    if (interrupt != 0)
        status = InterruptedStatus(interrupt);
    return RunEnded(sinks, done, status);
}

// A unit stays the same while it stays plugged in on its port.
QString UnitKey(const SerialPortDevice &unit)
{
    return unit.portName + QLatin1Char('\n') + unit.serialNumber;
}

struct StationUnit {
    SerialPortDevice unit;
    QDateTime seen = QDateTime::currentDateTimeUtc(); // when it was first seen
    enum class State { Waiting, Busy, Done, NotInProgramMode } state = State::Waiting;
    bool toldNotInProgramMode = false;
    bool toldNoRoom = false;
    bool goneMeanwhile = false; // missing from a look at the ports while busy
};

// A unit unplugged without ever having answered in program mode: it was
// plugged in for a reason, and the line's records count it.
UnitOutcome NeverInProgramMode(const StationUnit &station)
{
    UnitOutcome outcome;
    outcome.unit = station.unit;
    outcome.started = station.seen;
    outcome.ended = QDateTime::currentDateTimeUtc();
    outcome.linkError = LinkError::ReplyFailed;
    return Failure(station.unit.portName, ExitStatus::Link, Tr("seen, never in program mode"),
                   outcome);
}

// One unit's turn on its thread.
struct Turn {
    QString key;
    bool notInProgramMode = false;
    UnitOutcome outcome;
};

void TakeTurn(const SerialPortDevice &unit, const UnitCommand &command,
              const UnitEngineSeams &seams, const LinePace &pace, const StopRequest &stop,
              Turn &turn)
{
    if (!seams.answers(unit)) {
        turn.notInProgramMode = true;
        return;
    }
    turn.outcome = ActOn(command.action, unit, stop, pace);
    if (command.settle) {
        UnitOutcomes one{turn.outcome};
        Settle(command.settle, one, stop);
        turn.outcome = one.first();
    }
}

ExitStatus RunStation(const QStringList &names, const UnitCommand &command,
                      const UnitEngineSeams &seams, const LinePace &pace, OutputSinks &sinks,
                      LiveProgressSink *live)
{
    UnitThreads threads;
    // Every interrupt of the session has been taken when it ends.
    threads.DropInterrupts();

    std::map<QString, StationUnit> units;
    // The units waiting for their turn, in the order they were plugged in;
    // a key whose unit has gone or is no longer waiting is passed over.
    std::deque<QString> waiting;
    std::map<int, Turn> turns; // by thread; each stays where it is while its thread runs
    int nextTurn = 0;
    int busy = 0;
    bool stopping = false;
    int quit = 0;
    if (names.isEmpty())
        Note(Tr("waiting for %1 units in program mode; each is done once until it is "
                "unplugged. Ctrl+C ends the session once the units in progress are done.")
                 .arg(deviceFamilyName));
    else
        Note(Tr("waiting for %1 units in program mode named %2; each is done once until it is "
                "unplugged. Ctrl+C ends the session once the units in progress are done.")
                 .arg(deviceFamilyName, PrintableText(names.join(QStringLiteral(", ")))));
    for (;;) {
        if (!stopping) {
            QSet<QString> present;
            // A station never opens a port outside its list.
            for (const SerialPortDevice &port : StationUnits(seams.ports(), names)) {
                const QString key = UnitKey(port);
                present.insert(key);
                auto found = units.find(key);
                if (found == units.end())
                    found = units.emplace(key, StationUnit{port}).first;
                else if (found->second.state != StationUnit::State::NotInProgramMode)
                    continue;
                found->second.state = StationUnit::State::Waiting;
                waiting.push_back(key);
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
                    else if (unit->second.toldNotInProgramMode) {
                        UnitOutcome never = NeverInProgramMode(unit->second);
                        UnitDone(sinks, never);
                    }
                    unit = units.erase(unit);
                }
            }
            while (!waiting.empty() && busy < pace.jobs) {
                const auto found = units.find(waiting.front());
                if (found == units.end() || found->second.state != StationUnit::State::Waiting) {
                    waiting.pop_front();
                    continue;
                }
                const SerialPortDevice &port = found->second.unit;
                int limit = 0;
                if (!threads.RoomForAnother(&limit)) {
                    // It keeps its place; tried again once another unit is done.
                    if (!found->second.toldNoRoom)
                        NoteAbout(port.portName,
                                  Tr("%1 waits: too many open files; the limit of %2 open files "
                                     "leaves no room for another unit at the same time.")
                                      .arg(SerialOf(port))
                                      .arg(limit));
                    found->second.toldNoRoom = true;
                    break;
                }
                waiting.pop_front();
                found->second.state = StationUnit::State::Busy;
                Turn &turn = turns[nextTurn];
                turn.key = found->first;
                ++busy;
                if (live)
                    live->Begin(port);
                UnitStarted(sinks, port);
                threads.Start(nextTurn++, [&command, &seams, &threads, &turn, pace, unit = port] {
                    TakeTurn(unit, command, seams, pace, threads.Stopping(), turn);
                });
            }
        }
        if (stopping && busy == 0)
            break;

        const UnitThreads::Events events = threads.Wait(stopping ? -1 : seams.scanIntervalMs);
        for (int id : events.finished) {
            --busy;
            Turn turn = turns.at(id);
            turns.erase(id);
            StationUnit &station = units.at(turn.key);
            const SerialPortDevice &unit = station.unit;
            if (turn.notInProgramMode) {
                station.state = StationUnit::State::NotInProgramMode;
                TellProgress(unit.portName, UnitStep::WaitingForProgramMode);
                if (!station.toldNotInProgramMode)
                    NoteAbout(unit.portName,
                              Tr("%1 does not answer as a %2 in program mode; waiting for it.")
                                  .arg(SerialOf(unit), deviceFamilyName));
                station.toldNotInProgramMode = true;
            } else {
                UnitDone(sinks, turn.outcome);
                station.state = StationUnit::State::Done;
            }
            // Plugged in again meanwhile, it is a new unit.
            if (station.goneMeanwhile) {
                if (turn.notInProgramMode) {
                    UnitOutcome never = NeverInProgramMode(station);
                    UnitDone(sinks, never);
                }
                units.erase(turn.key);
            }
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
    // A session may go on for days: its sinks keep their own counts, not
    // every outcome.
    return RunEnded(sinks, {}, ExitStatus::Success);
}

} // namespace

bool AnswersInProgramMode(const SerialPortDevice &unit, int replyTimeoutMs,
                          const std::function<QList<SerialPortDevice>()> &ports)
{
    // Still there: plugged into the same port with the same serial number.
    const auto attached = [&unit, &ports] {
        for (const SerialPortDevice &port : ports())
            if (UnitKey(port) == UnitKey(unit))
                return true;
        return false;
    };
    TComPort probe;
    probe.SetPort(unit.portName);
    probe.Timeouts.ReadTotalConstant = replyTimeoutMs;
    if (!probe.Open())
        return attached();
    const LinkError error = IdentifyDevice(probe).error;
    probe.Close();
    if (error == LinkError::ReplyFailed)
        return false;
    return error == LinkError::None || attached();
}

ExitStatus RunUnitCommand(const CliRequest &request, const UnitCommand &command,
                          const UnitEngineSeams &given)
{
    if (command.status != ExitStatus::Success)
        return command.status;
    UnitEngineSeams seams = given;
    if (!seams.ports)
        seams.ports = SystemPorts;
    if (!seams.answers)
        seams.answers = [timeout = request.replyTimeoutMs](const SerialPortDevice &unit) {
            return AnswersInProgramMode(unit, timeout, SystemPorts);
        };
    QList<SerialPortDevice> units;
    if (!request.watch) {
        const Targets targets = FindTargets(request, seams.ports());
        if (targets.status != ExitStatus::Success)
            return targets.status;
        units = targets.units;
    }
    if (command.before)
        if (const std::optional<ExitStatus> ended = command.before(units))
            return *ended;
    LiveProgressSink *live = nullptr;
    std::optional<OutputSinks> sinks = ChosenSinks(request, &live);
    if (!sinks)
        return ExitStatus::File;
    const LinePace pace = PaceOf(request);
    return request.watch ? RunStation(request.ports, command, seams, pace, *sinks, live)
                         : RunOnUnits(units, command, pace, *sinks, live);
}
