#pragma once

// What a device command did with one unit, as typed data: the output sinks
// (OutputSinks.h) render it as a line, a table row, a station line, JSON or
// a log row.

#include "cli/ExitStatus.h"
#include "cli/SettingsComparison.h"
#include "link/FirmwareCheck.h"
#include "link/LinkError.h"
#include "link/PortDiscovery.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A setting as the settings file writes it: its key ("004", "042-043") and
// its value.
struct SettingValue {
    QString key;
    QString value;
};

struct UnitOutcome {
    SerialPortDevice unit; // its port, serial number and USB path
    ExitStatus status = ExitStatus::Success;
    QString detail;  // for the table after "ok", such as the revision; may be empty
    QString failure; // what went wrong, as told on standard error
    LinkError linkError = LinkError::None; // the link error it failed with, if any
    FirmwareCheckResult identification;
    QString settingsSha256; // of the settings file sent, written or compared
    QString imageSha256;    // of the firmware image sent to the unit
    QDateTime started;      // when the engine started the unit's action
    QDateTime ended;        // when its action (and the settling) ended
    // The attempts before this one when the action was done again after a
    // link error (--retries), the first first; the log has a row for each.
    std::vector<UnitOutcome> earlierAttempts;

    // The command's own results.
    // The unit's answer for a single unit's line ("4e (older than 4f)").
    QString answer;
    // get: every setting read, in window order.
    std::optional<QList<SettingValue>> settings;
    // get: the settings file read, when it goes to standard output.
    std::optional<QByteArray> settingsFile;
    // get: the file written; an empty name for none (once the unit was read).
    std::optional<QString> file;
    // diff: the settings whose values differ, the file's value first.
    std::optional<QList<SettingDifference>> differences;
};

using UnitOutcomes = QList<UnitOutcome>;

// "ok", "ok: " and the detail, or the failure: the unit's result as the
// table, the station's line and the log show it.
QString ResultText(const UnitOutcome &outcome);
