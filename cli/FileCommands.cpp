#include "cli/FileCommands.h"

#include "cli/ExitStatus.h"
#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/SettingsComparison.h"
#include "cli/SettingsInput.h"
#include "cli/Targets.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "print/Report.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFileAccess.h"
#include "settings/WindowlessSettings.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>

#include <charconv>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("FileCommands", text);
}

} // namespace

ExitStatus RunCheck(const CliRequest &request)
{
    const QString path = InputName(request.arguments.first());
    QFile file;
    QString reason;
    const bool opened = IsStandardInput(request.arguments.first())
                            ? OpenStandardInput(file, &reason)
                            : OpenSettingsFileForReading(file, path, &reason);
    if (!opened) {
        Complain(Tr("cannot read %1: %2").arg(path, reason));
        return ExitStatus::File;
    }
    // Each finding is printed as soon as its line has been read (written in
    // blocks unless the output is a terminal): "path:line: text: message".
    BulkOutput output;
    bool anyFinding = false;
    QString line;
    QJsonArray findings;
    LimitedInput input(file);
    const SettingsSeries series = CheckSettingsFile(
        input, ReaderControls(MainWindowMemoryControls()), [&](const SettingsFinding &finding) {
            anyFinding = true;
            if (request.json) {
                findings.append(FindingJson(finding));
                return;
            }
            line.resize(0);
            line.append(path).append(QLatin1Char(':'));
            char number[24];
            const auto written = std::to_chars(number, number + sizeof number, finding.line);
            line.append(QLatin1StringView(number, written.ptr - number));
            line.append(QLatin1StringView(": "));
            line.append(finding.text).append(QLatin1StringView(": ")).append(finding.message);
            PrintLine(line);
        });
    if (const ExitStatus status = SettingsReadStatus(path, input, series);
        status != ExitStatus::Success)
        return status;
    ExitStatus status = anyFinding ? ExitStatus::Difference : ExitStatus::Success;
    if (request.json) {
        QJsonObject document = JsonDocumentStart(request.command, StatusNumber(status));
        document[QStringLiteral("file")] = path;
        document[QStringLiteral("series")] =
            series == SettingsSeries::Previous ? QStringLiteral("RIRa3") : QStringLiteral("RURe4");
        document[QStringLiteral("findings")] = findings;
        if (!PrintJson(document) && status == ExitStatus::Success)
            status = ExitStatus::File;
    }
    return status;
}

ExitStatus RunReport(const CliRequest &request)
{
    LoadedSettings settings;
    if (!request.arguments.isEmpty())
        if (const ExitStatus status = LoadSettingsFile(request.arguments.first(), &settings);
            status != ExitStatus::Success)
            return status;
    BulkOutput output;
    for (const QString &line : ReportLines(ReportEntries(settings.controls)))
        PrintLine(line);
    return ExitStatus::Success;
}

ExitStatus RunDiffFiles(const CliRequest &request)
{
    LoadedSettings first;
    LoadedSettings second;
    if (const ExitStatus status = LoadSettingsFile(request.arguments.at(0), &first);
        status != ExitStatus::Success)
        return status;
    if (const ExitStatus status = LoadSettingsFile(request.arguments.at(1), &second);
        status != ExitStatus::Success)
        return status;
    if (request.json) {
        const QJsonArray differences = DifferencesJson(first.controls, second.controls);
        ExitStatus status = differences.isEmpty() ? ExitStatus::Success : ExitStatus::Difference;
        QJsonObject document = JsonDocumentStart(request.command, StatusNumber(status));
        document[QStringLiteral("a")] = request.arguments.at(0);
        document[QStringLiteral("b")] = request.arguments.at(1);
        document[QStringLiteral("differences")] = differences;
        if (!PrintJson(document) && status == ExitStatus::Success)
            status = ExitStatus::File;
        return status;
    }
    const QStringList lines = DifferingSettings(first.controls, second.controls);
    BulkOutput output;
    for (const QString &line : lines)
        PrintLine(line);
    return lines.isEmpty() ? ExitStatus::Success : ExitStatus::Difference;
}

ExitStatus RunList(const CliRequest &request)
{
    if (request.json) {
        QJsonArray ports;
        for (const SerialPortDevice &port : ScanSerialPorts(SystemRoot())) {
            const bool matching = IsDeviceBridge(port);
            if (matching || request.allPorts)
                ports.append(PortJson(port, matching));
        }
        QJsonObject document =
            JsonDocumentStart(request.command, StatusNumber(ExitStatus::Success));
        document[QStringLiteral("ports")] = ports;
        return PrintJson(document) ? ExitStatus::Success : ExitStatus::File;
    }
    for (const QString &line : PortListing(ScanSerialPorts(SystemRoot()), request.allPorts))
        PrintLine(line);
    return ExitStatus::Success;
}
