/*
 * Runs the commands that open no device: checking a settings file, reporting on one, comparing two
 * and listing the serial ports. Input is opened or loaded first, and a failure there returns its
 * status before any result is given out. Check, diff and list then hand what they found to the
 * FileResults that ChosenFileResults picks, which shows it and returns the final status, while the
 * report prints its lines directly as text.
 */
#include "cli/FileCommands.h"

#include "cli/ExitStatus.h"
#include "cli/FileResults.h"
#include "cli/Messages.h"
#include "cli/SettingsInput.h"
#include "link/PortScan.h"
#include "link/SystemRoot.h"
#include "print/Report.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsFileAccess.h"
#include "settings/WindowlessSettings.h"

#include <QCoreApplication>
#include <QFile>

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
    const std::unique_ptr<FileResults> results = ChosenFileResults(request);
    bool anyFinding = false;
    LimitedInput input(file);
    // Findings go to results while the file is still being read, so text lines may appear before a
    // later read error is known; anyFinding remembers for the status that there was one.
    const SettingsSeries series = CheckSettingsFile(
        input, ReaderControls(MainWindowMemoryControls()), [&](const SettingsFinding &finding) {
            anyFinding = true;
            results->Finding(path, finding);
        });
    // A read that failed ends here without CheckEnded, so with --json no document is printed, and
    // earlier findings do not turn the status into Difference.
    if (const ExitStatus status = SettingsReadStatus(path, input, series);
        status != ExitStatus::Success)
        return status;
    return results->CheckEnded(path, series,
                               anyFinding ? ExitStatus::Difference : ExitStatus::Success);
}

ExitStatus RunReport(const CliRequest &request)
{
    LoadedSettings settings;
    // Without a file argument the report is made from the controls of a freshly constructed
    // LoadedSettings.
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
    return ChosenFileResults(request)->Differences(request.arguments.at(0), request.arguments.at(1),
                                                   first.controls, second.controls);
}

ExitStatus RunList(const CliRequest &request)
{
    return ChosenFileResults(request)->Ports(ScanSerialPorts(SystemRoot()), request.allPorts);
}
