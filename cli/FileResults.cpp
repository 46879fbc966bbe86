/*
 * Shows the results of check, diff with two files and list in one of two forms, which
 * ChosenFileResults picks from the request. The text form prints findings as they come, while the
 * JSON form gathers them and prints a single document in the closing call. For check, the Finding
 * calls must therefore all come before CheckEnded. The status each closing call returns is the one
 * the command ends with.
 */
#include "cli/FileResults.h"

#include "cli/JsonOutput.h"
#include "cli/Messages.h"
#include "cli/SettingsComparison.h"
#include "cli/SettingsInput.h"
#include "cli/Targets.h"

#include <QJsonArray>
#include <QJsonObject>

namespace
{

class TextResults : public FileResults
{
public:
    void Finding(const QString &path, const SettingsFinding &finding) override
    {
        // Written in blocks unless the output is a terminal.
        SetFindingLine(line, path, finding);
        PrintLine(line);
    }
    // The findings have been printed by now, so the status passes through unchanged, and a check
    // without findings prints nothing here.
    ExitStatus CheckEnded(const QString &, SettingsSeries, ExitStatus status) override
    {
        return status;
    }
    ExitStatus Differences(const QString &, const QString &, const WindowlessControls &a,
                           const WindowlessControls &b) override
    {
        const QStringList lines = DifferingSettings(a, b);
        for (const QString &difference : lines)
            PrintLine(difference);
        // Two files whose settings agree print nothing and give Success (0); one differing setting
        // is enough for Difference (1).
        return lines.isEmpty() ? ExitStatus::Success : ExitStatus::Difference;
    }
    ExitStatus Ports(const QList<SerialPortDevice> &ports, bool allPorts) override
    {
        for (const QString &port : PortListing(ports, allPorts))
            PrintLine(port);
        return ExitStatus::Success;
    }

private:
    BulkOutput output;
    // Filled anew for each finding; a member so that one string serves them all.
    QString line;
};

class JsonResults : public FileResults
{
public:
    explicit JsonResults(const QString &command) : command(command) {}

    void Finding(const QString &, const SettingsFinding &finding) override
    {
        findings.append(FindingJson(finding));
    }
    ExitStatus CheckEnded(const QString &path, SettingsSeries series, ExitStatus status) override
    {
        QJsonObject document = JsonDocumentStart(command, StatusNumber(status));
        document[QStringLiteral("file")] = path;
        document[QStringLiteral("series")] =
            series == SettingsSeries::Previous ? QStringLiteral("RIRa3") : QStringLiteral("RURe4");
        document[QStringLiteral("findings")] = findings;
        return Printed(document, status);
    }
    ExitStatus Differences(const QString &pathA, const QString &pathB, const WindowlessControls &a,
                           const WindowlessControls &b) override
    {
        const QJsonArray differences = DifferencesJson(a, b);
        const ExitStatus status =
            differences.isEmpty() ? ExitStatus::Success : ExitStatus::Difference;
        QJsonObject document = JsonDocumentStart(command, StatusNumber(status));
        document[QStringLiteral("a")] = pathA;
        document[QStringLiteral("b")] = pathB;
        document[QStringLiteral("differences")] = differences;
        return Printed(document, status);
    }
    ExitStatus Ports(const QList<SerialPortDevice> &ports, bool allPorts) override
    {
        QJsonArray listed;
        for (const SerialPortDevice &port : ports) {
            // A port that does not match is left out unless allPorts is set, and is then listed
            // with matching false. With no port to list, the document still has an empty array.
            const bool matching = IsDeviceBridge(port);
            if (matching || allPorts)
                listed.append(PortJson(port, matching));
        }
        QJsonObject document = JsonDocumentStart(command, StatusNumber(ExitStatus::Success));
        document[QStringLiteral("ports")] = listed;
        return Printed(document, ExitStatus::Success);
    }

private:
    static ExitStatus Printed(const QJsonObject &document, ExitStatus status)
    {
        // The document already holds the status it was built with. A failed write turns only
        // Success into File; Difference stays, so exit status 1 still tells that something was
        // found.
        if (!PrintJson(document) && status == ExitStatus::Success)
            return ExitStatus::File;
        return status;
    }

    QString command;
    QJsonArray findings;
};

} // namespace

std::unique_ptr<FileResults> ChosenFileResults(const CliRequest &request)
{
    if (request.json)
        return std::make_unique<JsonResults>(request.command);
    return std::make_unique<TextResults>();
}
