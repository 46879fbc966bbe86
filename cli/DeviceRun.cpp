/*
 * Runs one action on a set of units and turns the outcomes into log records, output and one exit
 * status. FindTargets picks the units, and RunOnTargets opens the log, passes the action to
 * RunUnits and reports what comes back. RunUnits gives each unit a worker thread that fills its
 * own slot, while the calling thread alone collects finishes and interrupts, writes held output
 * and calls back for the records, in the order of the units. The helpers at the end are for
 * building outcomes and their texts: a failure is complained about as it is made, then handed back
 * as a UnitOutcome.
 */
#include "cli/DeviceRun.h"

#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/Station.h"
#include "cli/TraceLog.h"
#include "cli/UnitThreads.h"
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "link/LinkError.h"
#include "link/PortScan.h"
#include "link/SettingsTransfer.h"
#include "link/SysfsPorts.h"
#include "link/SystemRoot.h"
#include "link/UnitNames.h"
#include "model/DeviceFamily.h"
#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>

#include <csignal>
#include <optional>
#include <vector>

namespace
{

// The context is a fixed string, as free functions have no class to give one. Translations are
// looked up under it, so changing it here alone loses them.
QString Tr(const char *text)
{
    return QCoreApplication::translate("DeviceRun", text);
}

QString CarriedFirmware()
{
    return QString(QLatin1Char(SUPPORTED_SERIES)) + QLatin1Char(FIRMWARE_REVISION);
}

// Same form as CarriedFirmware, series then revision, so that the two can be set side by side in a
// message: series A with revision 3 gives "A3".
QString Firmware(const DeviceIdentity &identity)
{
    return QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
}

void PrintTable(const UnitOutcomes &units)
{
    QList<QStringList> rows{{Tr("PORT"), Tr("SERIAL"), Tr("RESULT")}};
    int failed = 0;
    for (const auto &[unit, outcome] : units) {
        // Escaped before the columns are measured.
        rows << QStringList{PrintableText(unit.portName),
                            unit.serialNumber.isEmpty() ? QStringLiteral("-")
                                                        : PrintableText(unit.serialNumber),
                            PrintableText(ResultText(outcome))};
        failed += outcome.status != ExitStatus::Success ? 1 : 0;
    }
    // The heading is among the rows measured, so a column is at least as wide as its title. With
    // ports of 7 and 8 characters the width is 8, and the shorter one gets one blank before the
    // two that part the columns.
    qsizetype portWidth = 0;
    qsizetype serialWidth = 0;
    for (const QStringList &row : rows) {
        portWidth = qMax(portWidth, row.at(0).size());
        serialWidth = qMax(serialWidth, row.at(1).size());
    }
    // The result stands last and is not padded, so its length needs no measuring.
    for (const QStringList &row : rows)
        PrintLine(row.at(0).leftJustified(portWidth) + QStringLiteral("  ") +
                  row.at(1).leftJustified(serialWidth) + QStringLiteral("  ") + row.at(2));
    PrintLine(failed == 0 ? Tr("All %1 succeeded.").arg(units.size())
                          : Tr("%1 of %2 failed.").arg(failed).arg(units.size()));
}

TraceRow TraceRowOf(const CliRequest &request, const SerialPortDevice &unit,
                    const UnitOutcome &outcome)
{
    TraceRow row;
    // The time is that of the recording, not of the end of the action; with settle it falls after
    // settle has run.
    row.time = QDateTime::currentDateTimeUtc();
    row.command = request.command;
    row.port = unit.portName;
    row.serialNumber = unit.serialNumber;
    // Without an identification the identity holds nothing read from the unit, so series and
    // revision are left as TraceRow makes them.
    if (outcome.identification.identified) {
        row.series = QString(QLatin1Char(outcome.identification.identity.series));
        row.revision = QString(QLatin1Char(outcome.identification.identity.revision));
    }
    row.settingsSha256 = outcome.settingsSha256;
    row.imageSha256 = outcome.imageSha256;
    row.result = ResultText(outcome);
    row.toolVersion = QCoreApplication::applicationVersion();
    return row;
}

// A unit the limit of open files leaves no room for.
UnitOutcome NotStarted(const SerialPortDevice &unit, int limit)
{
    // The port is not opened here; it only carries the name that Failure puts in its complaint.
    TComPort port;
    port.SetPort(unit.portName);
    return Failure(port, ExitStatus::Link,
                   Tr("not started: too many open files; the limit of %1 open files leaves no "
                      "room for another unit at the same time. Raise it (ulimit -n) or act on "
                      "fewer units.")
                       .arg(limit),
                   UnitOutcome());
}

struct UnitsRun {
    UnitOutcomes units;
    int interrupt = 0; // the interrupt that ended the run, 0 for none
};

// Runs the action on each unit, each on a thread of its own with its own
// port, all at the same time, then settle, when given, on a thread too. Each
// unit's output and its record (done) follow those of the units before it,
// as soon as it is done; with several units its output is held back until
// then. The first SIGINT, SIGTERM or SIGHUP asks the units to stop (a
// transfer at its next memory, an update at its end, settle's waits at
// once) and is what the run ends with; SIGQUIT ends the program at once,
// unless a firmware update is in progress: then once none is.
UnitsRun RunUnits(UnitThreads &threads, const QList<SerialPortDevice> &units,
                  const UnitAction &action, const UnitsSettle &settle,
                  const std::function<void(int index, UnitOutcome &outcome)> &done)
{
    const std::size_t count = std::size_t(units.size());
    const bool several = count > 1;
    // Sized before the first thread starts and not resized after, since the workers hold
    // references into these vectors. Two workers write to different elements, so they need no
    // lock.
    std::vector<UnitOutcome> outcomes(count);
    std::vector<QByteArray> outputs(count);
    // Written by the calling thread alone. A vector of bool packs its elements into shared bits,
    // so workers setting their own flags here would race.
    std::vector<bool> finished(count, false);
    for (std::size_t index = 0; index < count; ++index) {
        const SerialPortDevice &unit = units.at(qsizetype(index));
        int limit = 0;
        if (!threads.RoomForAnother(&limit)) {
            // No thread will report this unit, so it is marked finished at once; otherwise the
            // loop below would wait for it forever and hold back the units after it.
            outcomes[index] = NotStarted(unit, limit);
            finished[index] = true;
            continue;
        }
        // The index is copied because the loop goes on changing it. The rest is taken by
        // reference, so this function must not return before the threads it started have been
        // reported finished.
        threads.Start(int(index), [&, index, several] {
            std::optional<CapturedOutput> captured;
            if (several)
                captured.emplace();
            TComPort port;
            port.SetPort(unit.portName);
            outcomes[index] = action(port, unit, threads.Stopping());
            if (captured)
                outputs[index] = captured->Take();
        });
    }
    UnitsRun run;
    // One past the last unit's index, so it can't be taken for a unit: with three units the ids
    // are 0 to 2, and settle has 3.
    const int settleId = int(count);
    bool settling = false;
    bool settled = !settle;
    int quit = 0;
    std::size_t next = 0;
    for (;;) {
        // Gives out the unbroken run of finished units from the front. If unit 2 of 0 to 2 ends
        // first, nothing is written; when 0 ends it is given out, and when 1 ends, 1 and 2 follow
        // together.
        for (; next < count && finished[next]; ++next) {
            if (!outputs[next].isEmpty())
                WriteOut(outputs[next]);
            done(int(next), outcomes[next]);
        }
        // Settle starts once, after the last unit has been given out. It works on copies in
        // run.units, which the calling thread leaves alone until settle is reported finished. With
        // no units it starts at once on an empty list.
        if (next == count && !settling && !settled) {
            for (std::size_t index = 0; index < count; ++index)
                run.units << std::pair{units.at(qsizetype(index)), outcomes[index]};
            settling = true;
            threads.Start(settleId, [&] { settle(run.units, threads.Stopping()); });
        }
        // Tested before waiting: with no units and no settle there would be nothing left to wait
        // for.
        if (next == count && settled)
            break;
        const UnitThreads::Events events = threads.Wait(-1);
        for (int id : events.finished) {
            if (id == settleId)
                settled = true;
            else
                finished[std::size_t(id)] = true;
        }
        for (int signal : events.interrupts) {
            if (signal == SIGQUIT) {
                quit = signal;
            } else if (run.interrupt == 0) {
                // The first of these interrupts is kept: SIGINT followed by SIGTERM still ends the
                // run as SIGINT, and the second one only brings a message.
                run.interrupt = signal;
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
        // Asked again after each wait, not just when SIGQUIT arrives, so that a deferred quit
        // takes effect once a later event finds no update in progress.
        if (quit != 0)
            UnitThreads::EndByUnlessDeferred(quit);
    }
    // Copied only now, after done has run for each unit, so that a change it made to an outcome,
    // such as a failed record, is carried along.
    if (!settle)
        for (std::size_t index = 0; index < count; ++index)
            run.units << std::pair{units.at(qsizetype(index)), outcomes[index]};
    return run;
}

} // namespace

// Gives the failure text, "ok", or "ok: " and the detail. The status decides, so a failure text
// left in a successful outcome is not shown.
QString ResultText(const UnitOutcome &outcome)
{
    if (outcome.status != ExitStatus::Success)
        return outcome.failure;
    return outcome.detail.isEmpty() ? QStringLiteral("ok")
                                    : QStringLiteral("ok: ") + outcome.detail;
}

void RecordUnit(TraceLog &log, const CliRequest &request, const SerialPortDevice &unit,
                UnitOutcome &outcome)
{
    QString reason;
    if (!log.IsOpen() || log.Append(TraceRowOf(request, unit, outcome), &reason))
        return;
    ComplainAbout(unit.portName,
                  Tr("cannot append to the log %1: %2").arg(request.logFile, reason));
    // The text is built from the outcome as it still stands, so it must come before the status
    // changes: a success becomes "ok, but not recorded in the log: ..." and then counts as a file
    // error. A unit that had already failed keeps its own status.
    outcome.failure = Tr("%1, but not recorded in the log: %2").arg(ResultText(outcome), reason);
    if (outcome.status == ExitStatus::Success)
        outcome.status = ExitStatus::File;
}

// Having no log file named counts as success and leaves the log closed, which RecordUnit takes as
// nothing to do.
bool OpenLog(const CliRequest &request, TraceLog &log)
{
    QString reason;
    if (request.logFile.isEmpty() || log.Open(request.logFile, &reason))
        return true;
    Complain(Tr("cannot open the log %1: %2").arg(request.logFile, reason));
    return false;
}

Targets FindTargets(const CliRequest &request)
{
    // A station finds its units as they come.
    if (request.watch)
        return {};
    const QString root = SystemRoot();
    const QList<SerialPortDevice> ports = ScanSerialPorts(root);
    QStringList portNames;
    for (const SerialPortDevice &port : ports)
        portNames << port.portName;
    // The names stay as given. A device path is also matched to one of the scanned ports, under
    // the same root as the scan, so the scan has to come first; other names go on with an empty
    // port.
    QList<UnitNameGiven> names;
    for (const QString &name : request.ports)
        names << UnitNameGiven{name, IsDevicePath(name) ? PortOfDevicePath(root, name, portNames)
                                                        : QString()};
    return ChooseTargets(ports, names, request.all, request.portFromEnvironment);
}

int RunOnTargets(const CliRequest &request, const Targets &targets, const UnitAction &action,
                 const UnitsSettle &settle)
{
    if (request.watch)
        return RunStation(request, action, settle);
    if (targets.status != ExitStatus::Success)
        return targets.status;
    // Opened before any unit is touched, so a log that can't be opened ends the command with no
    // action run.
    TraceLog log;
    if (!OpenLog(request, log))
        return ExitStatus::File;

    // Each unit is recorded with the result the table shows, once it is done
    // (with settle, once that has run).
    // Until the results are out, an interrupt that comes once the units are
    // done changes nothing.
    UnitThreads threads(targets.units.size() > 1);
    threads.DropInterrupts();
    // The callback runs on the calling thread, one unit at a time, so the log needs no lock.
    UnitsRun run =
        RunUnits(threads, targets.units, action, settle, [&](int index, UnitOutcome &outcome) {
            if (!settle)
                RecordUnit(log, request, targets.units.at(index), outcome);
        });
    UnitOutcomes &done = run.units;
    // Recording changes the outcomes in this same list, so the table or JSON below shows a failed
    // record too.
    if (settle)
        for (auto &[unit, outcome] : done)
            RecordUnit(log, request, unit, outcome);
    // The first failure in the order of the units gives the status, not the first in time:
    // success, link error, file error ends as a link error. An interrupt overrides them all, even
    // when each unit succeeded.
    int status = ExitStatus::Success;
    for (const auto &[unit, outcome] : done)
        if (status == ExitStatus::Success)
            status = outcome.status;
    if (run.interrupt != 0)
        status = ExitStatus::Interrupted(run.interrupt);
    if (request.json) {
        // The document carries the status reached before printing; failing to print it changes
        // only the exit status, and only that of a success.
        if (!PrintJson(UnitsJsonDocument(request.command, status, done)) &&
            status == ExitStatus::Success)
            status = ExitStatus::File;
    } else if (request.Batch()) {
        PrintTable(done);
    }
    return status;
}

// Both callbacks hold the port by reference and are meant for the one call below. They only write
// notes about the unit.
FirmwareCheckResult IdentifyUnit(TComPort &port, const SerialPortDevice &unit)
{
    FirmwareCheck check;
    check.imageMayGo = FirmwareMayGoTo(CarriedImageIsStandIn(), unit.manufacturer);
    check.refused = [&port](const DeviceIdentity &identity) {
        NoteAbout(port.Port(),
                  Tr("the %1 has firmware %2, older than %3; this copy of rure4-cli carries "
                     "only the stand-in image, which is sent to the RURe4 simulator only, "
                     "and cannot update it.")
                      .arg(deviceFamilyName, Firmware(identity), CarriedFirmware()));
    };
    check.offerUpdate = [&port](const DeviceIdentity &identity) {
        NoteAbout(port.Port(),
                  Tr("the %1 has firmware %2, older than %3, which this program carries; "
                     "'rure4-cli update-firmware' updates it.")
                      .arg(deviceFamilyName,
                           QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision),
                           CarriedFirmware()));
        // The answer is no for any identity: identifying tells of the newer firmware and leaves
        // the update to its own command.
        return false;
    };
    return IdentifyAndCheckFirmware(port, check);
}

UnitOutcome LinkFailure(const TComPort &port, LinkError error, UnitOutcome outcome,
                        const QString &note)
{
    const QString text = OneLine(LinkErrorMessage(error, port.Port(), port.OpenFailure()));
    // The code is filled in before the text, so a percent sign in the text is not read as a place
    // to fill. Code 5 with the text "no reply" gives "link error 5: no reply"; with no text the
    // code stands alone.
    QString failure = text.isEmpty() ? Tr("link error %1").arg(LinkErrorCode(error))
                                     : Tr("link error %1: %2").arg(LinkErrorCode(error)).arg(text);
    if (!note.isEmpty())
        failure += QLatin1Char(' ') + OneLine(note);
    return Failure(port, ExitStatus::Link, failure, outcome);
}

// The outcome comes in by value and only status and failure are replaced, so what the action had
// already found, such as the identification or checksums, still reaches the log. The complaint is
// made here, so callers need not repeat it.
UnitOutcome Failure(const TComPort &port, int status, const QString &failure, UnitOutcome outcome)
{
    ComplainAbout(port.Port(), failure);
    outcome.status = status;
    outcome.failure = failure;
    return outcome;
}

// The result refers to the stop request and asks it anew at each call, so the request must outlive
// the transfer.
TransferStop StopsWith(const StopRequest &stop)
{
    TransferStop transfer;
    transfer.requested = [&stop] { return stop.Requested(); };
    return transfer;
}

// The status is made from the interrupt held in the stop request, so call this only once a stop
// has been requested.
UnitOutcome Interrupted(const TComPort &port, const StopRequest &stop, const QString &howFar,
                        UnitOutcome outcome)
{
    return Failure(port, ExitStatus::Interrupted(stop.Interrupt()),
                   Tr("interrupted: %1").arg(howFar), outcome);
}

// True when RunOnTargets prints neither table nor JSON, which leaves the action to print its own
// result.
bool PrintsUnitResult(const CliRequest &request)
{
    return !request.Batch() && !request.json;
}

QString FirmwareText(const DeviceIdentity &identity)
{
    QString text = QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
    // Only the revision is tested for age; the series is shown but not compared.
    if (FirmwareOutdated(identity.revision))
        text += Tr(" (older than %1)").arg(CarriedFirmware());
    return text;
}

// Builds the text only: it prints nothing and sets no status.
QString StandInRefusal(const DeviceIdentity &identity)
{
    return Tr("not updating firmware %1: the image is the stand-in, which is sent to the RURe4 "
              "simulator only. Build rure4-cli with -DRURE4_FIRMWARE_IMAGE=<the maker's image "
              "of release %2>, or name that image with --image.")
        .arg(Firmware(identity), CarriedFirmware());
}
