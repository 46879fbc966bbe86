/*
 * Delivers the outcomes of a run to the user, to hooks and to the log. UnitDone handles one device
 * as it finishes, and RunEnded closes the run and may replace its exit status. UnitDone gets the
 * outcome by reference and may change it: a hook or log that fails can turn a pass into a failure.
 * A sink called later sees that change, so the order of the sinks matters. SessionSummary keeps a
 * station's totals, which StationLinesSink adds to with each device and prints at the end.
 */
#include "cli/OutputSinks.h"

#include "cli/Hooks.h"
#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QJsonArray>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("OutputSinks", text);
}

QString SerialOf(const SerialPortDevice &unit)
{
    return unit.serialNumber.isEmpty() ? QStringLiteral("-") : unit.serialNumber;
}

// The time is when the row is written, not when the device finished, so the rows of repeated
// attempts lie close together. Their own start and duration tell them apart. Series and revision
// stay empty for a device that was not identified.
TraceRow TraceRowOf(const QString &command, const UnitOutcome &outcome)
{
    TraceRow row;
    row.time = QDateTime::currentDateTimeUtc();
    row.command = command;
    row.port = outcome.unit.portName;
    row.serialNumber = outcome.unit.serialNumber;
    if (outcome.identification.identified) {
        row.series = QString(QLatin1Char(outcome.identification.identity.series));
        row.revision = QString(QLatin1Char(outcome.identification.identity.revision));
    }
    row.settingsSha256 = outcome.settingsSha256;
    row.imageSha256 = outcome.imageSha256;
    row.result = ResultText(outcome);
    row.toolVersion = QCoreApplication::applicationVersion();
    row.usbPath = outcome.unit.usbPath;
    row.started = outcome.started;
    row.durationMs = DurationMs(outcome);
    row.status = StatusNumber(outcome.status);
    // A pass is logged with 0 whatever the outcome's linkError holds, so a value other than 0 goes
    // with a failed row.
    row.linkError = outcome.status == ExitStatus::Success ? 0 : LinkErrorCode(outcome.linkError);
    row.differences = VerifyDifferencesText(outcome.verifyDifferences);
    row.firmwareBefore = outcome.firmwareBefore;
    row.firmwareAfter = outcome.firmwareAfter;
    return row;
}

} // namespace

void UnitLineSink::UnitDone(UnitOutcome &outcome)
{
    if (!outcome.answer.isEmpty())
        PrintLine(outcome.answer);
    // The write comes first in the condition because it must happen whatever the status is. The
    // status only decides whether a failed write is reported and turned into a failure, so an
    // earlier failure keeps its own reason.
    if (outcome.settingsFile && !WriteOut(*outcome.settingsFile) &&
        outcome.status == ExitStatus::Success) {
        ComplainAbout(outcome.unit.portName, OutputFailure());
        outcome.status = ExitStatus::File;
        outcome.failure = OutputFailure();
    }
    if (outcome.differences)
        for (const SettingDifference &difference : *outcome.differences)
            PrintLine(DifferenceLine(difference));
}

// Runs after the device's result is known and before the hook's own result can be part of it: the
// JSON handed to the hook shows the outcome without the hook.
void HookSink::UnitDone(UnitOutcome &outcome)
{
    // Kept in a variable because the outcome is changed below, while the choice of hook, the
    // message and the new status all depend on how the device did before the hook ran.
    const bool passes = outcome.status == ExitStatus::Success;
    const QString &hook = passes ? onPass : onFail;
    if (hook.isEmpty())
        return;
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("RURE4_SERIAL"), outcome.unit.serialNumber);
    environment.insert(QStringLiteral("RURE4_USB_PATH"), outcome.unit.usbPath);
    environment.insert(QStringLiteral("RURE4_PORT"), outcome.unit.portName);
    environment.insert(QStringLiteral("RURE4_RESULT"),
                       passes ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    const QString port = outcome.unit.portName;
    const HookRun run =
        RunHook(hook, UnitJsonLine(command, outcome.unit, outcome), environment, timeoutSeconds,
                [&port](const QString &line) { ComplainAbout(port, Tr("hook: %1").arg(line)); });
    if (run.passed)
        return;
    const QString failure =
        Tr("hook failed: %1 %2")
            .arg(passes ? QStringLiteral("--on-pass") : QStringLiteral("--on-fail"), run.failure);
    ComplainAbout(port, failure);
    // A pass has no failure text to keep, so the hook's replaces it. A failure keeps its cause in
    // front, as in "no reply; hook failed: ...", and below it keeps its status too.
    outcome.failure = passes ? failure : outcome.failure + QStringLiteral("; ") + failure;
    if (passes)
        outcome.status = ExitStatus::File;
}

// Must succeed before UnitDone appends rows. The reason is reported here, so the caller needs only
// the result.
bool TraceLogSink::Open()
{
    QString reason;
    if (log.Open(path, &reason))
        return true;
    Complain(Tr("cannot open the log %1: %2").arg(path, reason));
    return false;
}

void TraceLogSink::UnitDone(UnitOutcome &outcome)
{
    QString reason;
    // Each attempt that was done again has a row of its own, before the last.
    bool recorded = true;
    // After the first row that cannot be written the rest are skipped, so reason still holds the
    // first error and the log does not get a later attempt without the earlier one.
    for (const UnitOutcome &attempt : outcome.earlierAttempts)
        if (recorded)
            recorded = log.Append(TraceRowOf(command, attempt), &reason);
    if (recorded && log.Append(TraceRowOf(command, outcome), &reason))
        return;
    ComplainAbout(outcome.unit.portName, Tr("cannot append to the log %1: %2").arg(path, reason));
    // ResultText is read while the outcome is still as the run left it. Changing the status first
    // would put the wrong result into the message.
    outcome.failure = Tr("%1, but not recorded in the log: %2").arg(ResultText(outcome), reason);
    if (outcome.status == ExitStatus::Success)
        outcome.status = ExitStatus::File;
}

ExitStatus TableSink::RunEnded(const UnitOutcomes &units, ExitStatus status)
{
    // The header is a row like the others, so a heading wider than the values beneath it also
    // counts for the width.
    QList<QStringList> rows{{Tr("PORT"), Tr("SERIAL"), Tr("RESULT")}};
    int failed = 0;
    for (const UnitOutcome &outcome : units) {
        // Escaped before the columns are measured.
        rows << QStringList{PrintableText(outcome.unit.portName),
                            outcome.unit.serialNumber.isEmpty()
                                ? QStringLiteral("-")
                                : PrintableText(outcome.unit.serialNumber),
                            PrintableText(ResultText(outcome))};
        failed += outcome.status != ExitStatus::Success ? 1 : 0;
    }
    // Widths need all rows before the first is printed. With "ttyUSB0" and "ttyUSB10" the first
    // column becomes 8 wide and the shorter name gets one space more. The last column is not
    // padded.
    qsizetype portWidth = 0;
    qsizetype serialWidth = 0;
    for (const QStringList &row : rows) {
        portWidth = qMax(portWidth, row.at(0).size());
        serialWidth = qMax(serialWidth, row.at(1).size());
    }
    for (const QStringList &row : rows)
        PrintLine(row.at(0).leftJustified(portWidth) + QStringLiteral("  ") +
                  row.at(1).leftJustified(serialWidth) + QStringLiteral("  ") + row.at(2));
    PrintLine(failed == 0 ? Tr("All %1 succeeded.").arg(units.size())
                          : Tr("%1 of %2 failed.").arg(failed).arg(units.size()));
    return status;
}

ExitStatus JsonDocumentSink::RunEnded(const UnitOutcomes &units, ExitStatus status)
{
    // The document carries the status from before the write, since it cannot report its own
    // failure. Only a success is replaced by File; another status says more and is kept.
    if (!PrintJson(UnitsJsonDocument(command, status, units)) && status == ExitStatus::Success)
        return ExitStatus::File;
    return status;
}

// Empty fields are shown as "-" so that the number of columns stays the same for scripts that
// split the line.
QString StationLine(const UnitOutcome &outcome)
{
    const QString usbPath =
        outcome.unit.usbPath.isEmpty() ? QStringLiteral("-") : outcome.unit.usbPath;
    const QString started = outcome.started.isValid()
                                ? outcome.started.toUTC().toString(Qt::ISODate)
                                : QStringLiteral("-");
    // The cast keeps the fraction: 12345 ms gives "12.3 s", where a division of integers would
    // give 12.
    const QString duration = Tr("%1 s").arg(double(DurationMs(outcome)) / 1000.0, 0, 'f', 1);
    return (outcome.status == ExitStatus::Success ? Tr("PASS") : Tr("FAIL")) +
           QStringLiteral("  ") + SerialOf(outcome.unit) + QStringLiteral("  ") +
           outcome.unit.portName + QStringLiteral("  ") + usbPath + QStringLiteral("  ") + started +
           QStringLiteral("  ") + duration + QStringLiteral("  ") + ResultText(outcome);
}

// The number is filled in before the target, so a percent sign in the target's text is not taken
// for a place to fill.
QString RecordWaitingLine(int waiting, const QString &target)
{
    return waiting == 1 ? Tr("Record: 1 action waits to be sent to %1.").arg(target)
                        : Tr("Record: %1 actions wait to be sent to %2.").arg(waiting).arg(target);
}

QString RecordNotRecordedLine(int notRecorded, const QString &target)
{
    return notRecorded == 1
               ? Tr("Record: 1 action could not be recorded in %1.").arg(target)
               : Tr("Record: %1 actions could not be recorded in %2.").arg(notRecorded).arg(target);
}

// Keeps done equal to passed plus failed. A code seen for the first time starts from 0 and becomes
// 1.
void SessionSummary::Add(const UnitOutcome &outcome)
{
    ++done;
    if (outcome.status == ExitStatus::Success) {
        ++passed;
        return;
    }
    ++failed;
    ++failuresByCode[FailureCodeText(outcome)];
}

QStringList SessionSummary::Lines() const
{
    // With no device done there is no yield, and the division by zero is avoided. 19 passed of 20
    // gives "95.0 %".
    const QString yield = done == 0
                              ? QStringLiteral("-")
                              : Tr("%1 %").arg(100.0 * double(passed) / double(done), 0, 'f', 1);
    QStringList lines{
        Tr("%1 passed, %2 failed.").arg(passed).arg(failed),
        Tr("Session %1 to %2: %3 unit(s) done, %4 passed, %5 failed, yield %6.")
            .arg(started.toUTC().toString(Qt::ISODate), ended.toUTC().toString(Qt::ISODate))
            .arg(done)
            .arg(passed)
            .arg(failed)
            .arg(yield)};
    if (!failuresByCode.empty()) {
        QStringList codes;
        for (const auto &[text, count] : failuresByCode)
            codes << Tr("%1: %2").arg(text).arg(count);
        lines << Tr("Failures by code: %1.").arg(codes.join(QStringLiteral("; ")));
    }
    // Says nothing both when the number is unknown and when it is 0; Json() keeps these two apart.
    if (recordWaiting.value_or(0) > 0)
        lines << RecordWaitingLine(*recordWaiting, recordTarget);
    if (recordNotRecorded.value_or(0) > 0)
        lines << RecordNotRecordedLine(*recordNotRecorded, recordTarget);
    return lines;
}

QJsonObject SessionSummary::Json() const
{
    QJsonArray codes;
    for (const auto &[text, count] : failuresByCode)
        codes.append(QJsonObject{{QStringLiteral("code"), text}, {QStringLiteral("count"), count}});
    // The yield is a fraction here, 0.95 where Lines() prints 95.0 %, and null when no device was
    // done, as JSON has no way to write the result of 0 / 0.
    QJsonObject summary{
        {QStringLiteral("done"), done},
        {QStringLiteral("passed"), passed},
        {QStringLiteral("failed"), failed},
        {QStringLiteral("failures_by_code"), codes},
        {QStringLiteral("yield"),
         done == 0 ? QJsonValue(QJsonValue::Null) : QJsonValue(double(passed) / double(done))},
        {QStringLiteral("started"), started.toUTC().toString(Qt::ISODateWithMs)},
        {QStringLiteral("ended"), ended.toUTC().toString(Qt::ISODateWithMs)},
    };
    // A known 0 is written and an unknown number is left out, so a reader can tell an empty queue
    // from one that was not asked about.
    if (recordWaiting)
        summary[QStringLiteral("record_waiting")] = *recordWaiting;
    if (recordNotRecorded)
        summary[QStringLiteral("record_not_recorded")] = *recordNotRecorded;
    return summary;
}

StationLinesSink::StationLinesSink(const QString &command, bool json,
                                   std::shared_ptr<const RecordWaiting> record)
    : command(command), json(json), record(std::move(record))
{
    // The session counts from the construction of the sink, not from its first device, so the time
    // spent waiting for that one is included.
    summary.started = QDateTime::currentDateTimeUtc();
}

void StationLinesSink::UnitDone(UnitOutcome &outcome)
{
    const bool passes = outcome.status == ExitStatus::Success;
    // With --json, standard output holds one JSON object per unit (JSON
    // Lines) and the verdict goes with the messages.
    if (json) {
        // A failed write is counted and not made a failure of the device, whose work is done;
        // RunEnded turns the count into the exit status.
        if (!WriteOut(UnitJsonLine(command, outcome.unit, outcome)))
            ++failedWrites;
        Complain(StationLine(outcome));
    } else {
        PrintLine(StationLine(outcome));
    }
    // Said as soon as it happens: the log may be all that is kept.
    TellOutputFailure();
    if (!passes && StandardErrorIsTerminal())
        RingBell();
    summary.Add(outcome);
}

// The units and the status passed in are not used: the result comes from the totals that UnitDone
// has gathered.
ExitStatus StationLinesSink::RunEnded(const UnitOutcomes &, ExitStatus)
{
    summary.ended = QDateTime::currentDateTimeUtc();
    // Read now and not in the constructor, because the shared numbers can change until the session
    // ends. Without a known state the summary leaves the record out.
    if (record && record->known) {
        summary.recordWaiting = record->waiting;
        summary.recordNotRecorded = record->notRecorded;
        summary.recordTarget = record->target;
    }
    ExitStatus status = summary.failed > 0 ? ExitStatus::Link : ExitStatus::Success;
    for (const QString &line : summary.Lines()) {
        if (json)
            Complain(line);
        else
            PrintLine(line);
    }
    if (json) {
        // The status in this line is settled before the line is written, so a failure to write it
        // shows in the exit status and on standard error only.
        QJsonObject line = JsonDocumentStart(command, StatusNumber(status));
        line[QStringLiteral("summary")] = summary.Json();
        if (!WriteOut(JsonText(line, false) + '\n'))
            ++failedWrites;
    }
    if (failedWrites > 0)
        Complain(Tr("%1 unit line(s) could not be written to standard output.").arg(failedWrites));
    // A failed device outweighs lost output, so Link is returned even if lines could not be
    // written.
    if (status != ExitStatus::Success)
        return status;
    // failedWrites counts JSON lines only; OutputFailed() is what catches lost output when plain
    // text is printed.
    return failedWrites == 0 && !OutputFailed() ? ExitStatus::Success : ExitStatus::File;
}
