#include "cli/OutputSinks.h"

#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/Terminal.h"
#include "model/PrintableText.h"

#include <QCoreApplication>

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
    return row;
}

} // namespace

void UnitLineSink::UnitDone(UnitOutcome &outcome)
{
    if (!outcome.answer.isEmpty())
        PrintLine(outcome.answer);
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
    for (const UnitOutcome &attempt : outcome.earlierAttempts)
        if (recorded)
            recorded = log.Append(TraceRowOf(command, attempt), &reason);
    if (recorded && log.Append(TraceRowOf(command, outcome), &reason))
        return;
    ComplainAbout(outcome.unit.portName, Tr("cannot append to the log %1: %2").arg(path, reason));
    outcome.failure = Tr("%1, but not recorded in the log: %2").arg(ResultText(outcome), reason);
    if (outcome.status == ExitStatus::Success)
        outcome.status = ExitStatus::File;
}

ExitStatus TableSink::RunEnded(const UnitOutcomes &units, ExitStatus status)
{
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
    if (!PrintJson(UnitsJsonDocument(command, status, units)) && status == ExitStatus::Success)
        return ExitStatus::File;
    return status;
}

QString StationLine(const UnitOutcome &outcome)
{
    return (outcome.status == ExitStatus::Success ? Tr("PASS") : Tr("FAIL")) +
           QStringLiteral("  ") + SerialOf(outcome.unit) + QStringLiteral("  ") +
           outcome.unit.portName + QStringLiteral("  ") + ResultText(outcome);
}

void StationLinesSink::UnitDone(UnitOutcome &outcome)
{
    const bool passes = outcome.status == ExitStatus::Success;
    // With --json, standard output holds one JSON object per unit (JSON
    // Lines) and the verdict goes with the messages.
    if (json) {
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
    ++(passes ? passed : failed);
}

ExitStatus StationLinesSink::RunEnded(const UnitOutcomes &, ExitStatus)
{
    const QString totals = Tr("%1 passed, %2 failed.").arg(passed).arg(failed);
    if (json)
        Complain(totals);
    else
        PrintLine(totals);
    if (failedWrites > 0)
        Complain(Tr("%1 unit line(s) could not be written to standard output.").arg(failedWrites));
    if (failed > 0)
        return ExitStatus::Link;
    return failedWrites == 0 && !OutputFailed() ? ExitStatus::Success : ExitStatus::File;
}
