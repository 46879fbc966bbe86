#pragma once

// What the window keeps of its device actions in the line record, and where
// the record is: plain rules without widgets, so that they are tested alone.

#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "link/PortDiscovery.h"
#include "model/MemoryMap.h"
#include "record/ActionOutcome.h"
#include "record/RecordContext.h"
#include "record/RecordTarget.h"
#include "record/RecordedAction.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

// One device action of the window as it ended.
struct WindowAction {
    QString command;         // "identify", "get", "send", "reset", "update-firmware"
    SerialPortDevice unit{}; // the port's name, the unit's serial number and USB path
    QDateTime started{};     // UTC
    qint64 durationMs = 0;
    LinkError error = LinkError::None;
    QString errorText{}; // the link error's message
    // A firmware update: its result; the message of a failure.
    BootloaderError updateResult = BootloaderError::Completed;
    QString updateText{};
    QString note{};           // said with a failure (a Send that stopped part-way)
    QList<int> adjusted{};    // memories Send adjusted for older firmware
    QString firmwareBefore{}; // "4e"; empty when not identified
    QString firmwareAfter{};  // "4f"
    QString imageSha256{};    // the firmware image sent
    QString settingsFile{};   // the file the values came from, with its SHA-256
    QString settingsSha256{};
    // What the unit holds afterwards, as far as it is known
    // (RecordedAction::memories, from record/ActionOutcome.h); empty when
    // the action touched no memory.
    QList<int> memoriesHeld{};
};

// The status rure4-cli ends with after a link error or a failed update.
inline constexpr int WINDOW_ACTION_FAILURE_CODE = 3;

// The action as the record's outcome, told as rure4-cli tells the same
// action.
ActionOutcome WindowActionOutcome(const WindowAction &action);
// The action as the record keeps it, with who did it and where.
RecordedAction RecordedWindowAction(const WindowAction &action, const RecordContext &context);

// The configuration file's key for where the window records.
inline constexpr char RECORD_TARGET_KEY[] = "Record/Target";

// Where the window records, from the configuration file's value: a user's
// SQLite file (DefaultRecordPath()) when there is none. A value that is not
// a target gives Engine::None and the reason in error.
RecordTarget WindowRecordTarget(const QVariant &stored, QString *error);

// What Load Last-Held Settings makes of the window's values: each memory a
// recorded action knew takes its value, the others stay.
struct LastHeldValues {
    MemoryImage values{};
    int loaded = 0;  // memories an action knew
    int unknown = 0; // memories none knew
};
LastHeldValues WithLastHeld(const MemoryImage &current, const QList<int> &lastHeld);

// The SHA-256 of the firmware image the program carries, in lower-case
// hexadecimal.
QString CarriedImageSha256();

// A recorded command as the window names it: "diff", the record's name for
// Compare's read of a unit, is "Compare"; the rest as the record holds them.
QString ShownCommand(const QString &command);
