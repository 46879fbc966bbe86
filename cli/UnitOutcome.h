#pragma once

// What a device command did with one unit, as typed data: the output sinks
// (OutputSinks.h) render it as a line, a table row, a station line, JSON or
// a log row.

#include "cli/ExitStatus.h"
#include "cli/SettingsComparison.h"
#include "link/FirmwareCheck.h"
#include "link/LinkError.h"
#include "link/PortDiscovery.h"
#include "model/MemoryMap.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

// A memory that send --verify read back with another value than the file's.
struct MemoryDifference {
    int memory = 0;
    int file = 0; // the file's value (with adjusted values allowed, the value sent)
    int unit = 0; // the value read back
};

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
    // send --verify: every memory that read back another value than sent.
    QList<MemoryDifference> verifyDifferences;
    // A firmware update: the unit's firmware before it ("4e") and once it
    // was back ("4f"); empty when not known.
    QString firmwareBefore;
    QString firmwareAfter;
    // The settings file sent, compared or written, as named ("front-door.rure4").
    QString settingsFileName;
    // What the unit holds once the action is done, as far as it is known
    // (RecordedAction::memories, made by record/ActionOutcome.h): none when
    // the action touched no memory.
    QList<int> memoriesHeld;
};

using UnitOutcomes = QList<UnitOutcome>;

// "ok", "ok: " and the detail, or the failure: the unit's result as the
// table, the station's line and the log show it.
QString ResultText(const UnitOutcome &outcome);

// The failure's code as text: "link error 3" when it failed on the link,
// else "exit status 1"; empty for a unit that passed.
QString FailureCodeText(const UnitOutcome &outcome);

// How long the unit's action took, in milliseconds; 0 when not timed.
qint64 DurationMs(const UnitOutcome &outcome);

// The differing memories as the log's detail: "004: file 12, unit 13; ...".
QString VerifyDifferencesText(const QList<MemoryDifference> &differences);
