#pragma once

// Where the units' outcomes go: each sink renders them one way. The engine
// (UnitEngine.h) hands every outcome to the sinks the request chose, in
// their order, and the whole run to them once it has ended.

#include "cli/CliRequest.h"
#include "cli/TraceLog.h"
#include "cli/UnitOutcome.h"

#include <QJsonObject>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class OutputSink
{
public:
    virtual ~OutputSink() = default;
    // The engine has started the unit's action (on a thread of its own).
    virtual void UnitStarted(const SerialPortDevice &unit) { Q_UNUSED(unit); }
    // A unit is done: in table order in a run of the units named, as each
    // is done in a station. A sink may make it fail (a result that could not
    // be written or recorded), for the sinks after it.
    virtual void UnitDone(UnitOutcome &outcome) { Q_UNUSED(outcome); }
    // The run has ended with status, every unit done (units: each of a run
    // of the units named, in table order; none for a station); the status
    // it ends with, which a sink may make worse.
    virtual ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status)
    {
        Q_UNUSED(units);
        return status;
    }
};

using OutputSinks = std::vector<std::unique_ptr<OutputSink>>;

// A single unit's result as text on standard output: its answer (identify's
// "4e"), the settings file get read, or diff's lines ("Memory004: 2 -> 5").
// A settings file that cannot be written fails the unit (File).
class UnitLineSink : public OutputSink
{
public:
    void UnitDone(UnitOutcome &outcome) override;
};

// The production record (--log): each unit's row, with the result the table
// shows, after a row for each earlier attempt of a unit done again. A row that cannot be written
// makes the unit fail (status File when it had succeeded), and is said.
class TraceLogSink : public OutputSink
{
public:
    TraceLogSink(const QString &command, const QString &path) : command(command), path(path) {}
    // Opens the log; false when it cannot be used, which has been said.
    bool Open();
    void UnitDone(UnitOutcome &outcome) override;

private:
    QString command;
    QString path;
    TraceLog log;
};

// The operator's commands after each unit (--on-pass, --on-fail): the one
// for the unit's verdict runs with the unit's JSON object on its standard
// input and RURE4_SERIAL, RURE4_USB_PATH, RURE4_PORT and RURE4_RESULT
// (PASS or FAIL) in its environment; what it prints goes to standard error
// after "rure4-cli: <port>: hook: ". A hook that fails or does not end in
// time makes the unit fail, "hook failed: ..." (status File when it had
// passed), for the sinks after it.
class HookSink : public OutputSink
{
public:
    HookSink(const QString &command, const QString &onPass, const QString &onFail,
             int timeoutSeconds)
        : command(command), onPass(onPass), onFail(onFail), timeoutSeconds(timeoutSeconds)
    {
    }
    void UnitDone(UnitOutcome &outcome) override;

private:
    QString command;
    QString onPass;
    QString onFail;
    int timeoutSeconds;
};

// The table of ports, serial numbers and results, and the line of totals.
class TableSink : public OutputSink
{
public:
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;
};

// The JSON document of the units (--json); File when it could not be written.
class JsonDocumentSink : public OutputSink
{
public:
    explicit JsonDocumentSink(const QString &command) : command(command) {}
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    QString command;
};

// What a run left waiting to be sent to a shared record once it ended
// (RecordSink, RecordSink.h).
struct RecordWaiting {
    bool known = false; // the run recorded, and has ended
    int waiting = 0;
    int notRecorded = 0; // actions that could not be kept at all
    QString target;      // as messages name it
};

// "Record: 3 actions wait to be sent to postgresql://...".
QString RecordWaitingLine(int waiting, const QString &target);
// "Record: 2 actions could not be recorded in sqlite:...".
QString RecordNotRecordedLine(int notRecorded, const QString &target);

// A station session's counts: units done, passed and failed, the failures
// by their code, the yield, and when the session started and ended.
struct SessionSummary {
    QDateTime started;
    QDateTime ended;
    int done = 0;
    int passed = 0;
    int failed = 0;
    // Each failure code ("exit status 1", "link error 3") with how many
    // units failed with it, in the codes' order.
    std::map<QString, int> failuresByCode;
    // The actions that wait to be sent to the shared record, when the
    // session recorded.
    std::optional<int> recordWaiting;
    // The actions that could not be recorded at all.
    std::optional<int> recordNotRecorded;
    QString recordTarget;

    void Add(const UnitOutcome &outcome);
    // "4 passed, 1 failed.", "Session <start> to <end>: 5 unit(s) done, ...,
    // yield 80.0 %.", when any failed, "Failures by code: ..." and, when
    // actions wait to be sent, the record's line (RecordWaitingLine), and
    // when some could not be recorded, RecordNotRecordedLine.
    QStringList Lines() const;
    // done, passed, failed, failures_by_code [{code, count}], yield (0 to
    // 1, null when none was done), started, ended and, when the session
    // recorded, record_waiting and record_not_recorded.
    QJsonObject Json() const;
};

// The station's verdicts: one line per unit, PASS or FAIL with its serial
// number, port, USB path, start time, duration and result, on standard
// output (the bell rings on FAIL when standard error is a terminal); with
// --json, the unit's JSON line there (JSON Lines) and the verdict on
// standard error. At the end the session's summary (with --json on standard
// error, and as the last JSON line), and the status: Link when a unit
// failed, File when results could not be written to standard output, else
// Success.
class StationLinesSink : public OutputSink
{
public:
    // record: what the session left waiting for the shared record, once
    // the sinks before this one have ended; none when nothing is recorded.
    StationLinesSink(const QString &command, bool json,
                     std::shared_ptr<const RecordWaiting> record = {});
    void UnitDone(UnitOutcome &outcome) override;
    ExitStatus RunEnded(const UnitOutcomes &units, ExitStatus status) override;

private:
    QString command;
    bool json;
    SessionSummary summary;
    int failedWrites = 0;
    std::shared_ptr<const RecordWaiting> record;
};

// The line that tells how a unit went:
// "PASS  SIM0001  ttyUSB0  1-1  2026-12-17T08:00:00Z  1.2 s  ok".
QString StationLine(const UnitOutcome &outcome);
