#include "cli/DeviceRun.h"

#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "cli/TraceLog.h"
#include "link/ComPort.h"
#include "link/FirmwareImage.h"
#include "link/LinkError.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "model/DeviceFamily.h"
#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QDateTime>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("DeviceRun", text);
}

QString CarriedFirmware()
{
    return QString(QLatin1Char(SUPPORTED_SERIES)) + QLatin1Char(FIRMWARE_REVISION);
}

QString ResultText(const UnitOutcome &outcome)
{
    if (outcome.status != ExitStatus::Success)
        return outcome.failure;
    return outcome.detail.isEmpty() ? QStringLiteral("ok")
                                    : QStringLiteral("ok: ") + outcome.detail;
}

void PrintTable(const QList<std::pair<SerialPortDevice, UnitOutcome>> &units)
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
}

TraceRow TraceRowOf(const CliRequest &request, const SerialPortDevice &unit,
                    const UnitOutcome &outcome)
{
    TraceRow row;
    row.time = QDateTime::currentDateTimeUtc();
    row.command = request.command;
    row.port = unit.portName;
    row.serialNumber = unit.serialNumber;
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

Targets FindTargets(const CliRequest &request)
{
    return ChooseTargets(ScanSerialPorts(SystemRoot()), request.port, request.all);
}

int RunOnTargets(const CliRequest &request, const Targets &targets, const UnitAction &action)
{
    if (targets.status != ExitStatus::Success)
        return targets.status;
    TraceLog log;
    QString reason;
    if (!request.logFile.isEmpty() && !log.Open(request.logFile, &reason)) {
        Complain(Tr("cannot open the log %1: %2").arg(request.logFile, reason));
        return ExitStatus::File;
    }

    int status = ExitStatus::Success;
    QList<std::pair<SerialPortDevice, UnitOutcome>> done;
    for (const SerialPortDevice &unit : targets.units) {
        TComPort port;
        port.SetPort(unit.portName);
        UnitOutcome outcome = action(port, unit);
        if (log.IsOpen() && !log.Append(TraceRowOf(request, unit, outcome), &reason)) {
            ComplainAbout(unit.portName,
                          Tr("cannot append to the log %1: %2").arg(request.logFile, reason));
            outcome.failure =
                Tr("%1, but not recorded in the log: %2").arg(ResultText(outcome), reason);
            if (outcome.status == ExitStatus::Success)
                outcome.status = ExitStatus::File;
        }
        if (status == ExitStatus::Success)
            status = outcome.status;
        done << std::pair{unit, outcome};
    }
    if (request.all)
        PrintTable(done);
    return status;
}

FirmwareCheckResult IdentifyUnit(TComPort &port)
{
    FirmwareCheck check;
    check.offerUpdate = [&port](const DeviceIdentity &identity) {
        ComplainAbout(
            port.Port(),
            Tr("the %1 has firmware %2, older than %3, which this program carries; "
               "'rure4-cli update-firmware' updates it.")
                .arg(deviceFamilyName,
                     QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision),
                     CarriedFirmware()));
        return false;
    };
    return IdentifyAndCheckFirmware(port, check);
}

UnitOutcome LinkFailure(const TComPort &port, int error, UnitOutcome outcome)
{
    const QString text = OneLine(LinkErrorMessage(error, port.Port(), port.OpenFailure()));
    return Failure(port, ExitStatus::Link,
                   text.isEmpty() ? Tr("link error %1").arg(error)
                                  : Tr("link error %1: %2").arg(error).arg(text),
                   outcome);
}

UnitOutcome Failure(const TComPort &port, int status, const QString &failure, UnitOutcome outcome)
{
    ComplainAbout(port.Port(), failure);
    outcome.status = status;
    outcome.failure = failure;
    return outcome;
}

QString FirmwareText(const DeviceIdentity &identity)
{
    QString text = QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
    if (FirmwareOutdated(identity.revision))
        text += Tr(" (older than %1)").arg(CarriedFirmware());
    return text;
}
