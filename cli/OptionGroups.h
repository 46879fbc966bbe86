#pragma once

// rure4-cli's options, each declared once in the group it belongs to: its
// names, its help, how its value is checked and which field of the request
// it fills. The command table (CommandTable.cpp) hands each command the
// groups it takes.

#include "cli/CliCommand.h"

#include <QList>
#include <QString>
#include <QStringList>

// What the program and every command take.
const CliOption &HelpOption();
const CliOption &VersionOption();

// Finding the device (--port, RURE4_PORT), and passing problems on the line.
const QList<CliOption> &DeviceOptions();
// Several devices at once: --all, and how many at the same time.
const QList<CliOption> &SeveralDevicesOptions();
// The station: devices acted on as they are plugged in.
const QList<CliOption> &StationOptions();
// What a run on devices says, and the log of its devices.
const QList<CliOption> &RunOutputOptions();
const QList<CliOption> &JsonOptions();
// Commands run after each device.
const QList<CliOption> &HookOptions();
// The line record: which one, whom it names, and how long a run waits for it.
const QList<CliOption> &RecordOptions();
const QList<CliOption> &RecordedForOptions();
const QList<CliOption> &RecordWaitOptions();
// Questions put to the line record.
const QList<CliOption> &RecordQuestionOptions();

// The commands' own.
const QList<CliOption> &ListOptions();
const QList<CliOption> &SettingsFileOptions(); // get's file, or folder
const QList<CliOption> &SendCheckOptions();    // what send's PASS asks
const QList<CliOption> &FirmwareImageOptions();
const QList<CliOption> &ResetOptions();

// The options of a group that a command takes without the others.
QList<CliOption> Only(const QList<CliOption> &group, const QStringList &names);

// The one check of a whole number within bounds, which every numeric option
// has: the number, or what was wrong in *error.
int BoundedNumber(const QString &option, const QString &text, int minimum, int maximum,
                  const QString &unit, QString *error);
