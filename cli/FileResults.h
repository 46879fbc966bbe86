#pragma once

// Where the file commands' results go (check, diff with two files, list):
// text lines on standard output, or one JSON document with --json. The
// commands hand their results over and never ask how they are shown.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "link/PortDiscovery.h"
#include "model/MemoryControls.h"
#include "settings/SettingsCheck.h"
#include "settings/SettingsReader.h"

#include <QList>
#include <QString>

#include <memory>

class FileResults
{
public:
    virtual ~FileResults() = default;

    // check: a finding, as soon as its line has been read.
    virtual void Finding(const QString &path, const SettingsFinding &finding) = 0;
    // check has read the whole file; status says whether it found anything.
    // Returns the status to end with (File when results could not be written).
    virtual ExitStatus CheckEnded(const QString &path, SettingsSeries series,
                                  ExitStatus status) = 0;
    // diff with two files: the settings that differ. Returns the status to
    // end with: Difference when one differs.
    virtual ExitStatus Differences(const QString &pathA, const QString &pathB,
                                   const WindowlessControls &a, const WindowlessControls &b) = 0;
    // list: the matching ports, and with allPorts the others, marked as such.
    virtual ExitStatus Ports(const QList<SerialPortDevice> &ports, bool allPorts) = 0;
};

// Text, or the JSON document when the request asks for --json.
std::unique_ptr<FileResults> ChosenFileResults(const CliRequest &request);
