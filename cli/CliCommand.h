#pragma once

// What the command table (CommandTable.h) says of each command, and so what
// the parser (CliOptions.h) is handed: its name, its help, the options it
// takes and what runs it.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"

#include <QList>

struct UnitCommand;

// The options a command may take, each made (names, help) by the parser.
enum class CliOption {
    Help,
    Version,
    Port,
    All,
    Log,
    Verbose,
    Quiet,
    AllPorts,
    Output,
    Force,
    Verify,
    Yes,
    Image,
    Wait,
    Json,
    Watch,
    OpenWait,
    ReplyTimeout,
    Retries,
    Jobs,
    // send: what PASS asks of the file, the unit and the image
    AllowAdjusted,
    Strict,
    MinFirmware,
    ExpectSha256,
    ImageSha256,
    UpdateIfOutdated,
    // after each unit
    OnPass,
    OnFail,
    HookTimeout,
    // the line record
    Record,
    NoRecord,
    Station,
    Operator,
    RecordWait,
    // questions put to the line record
    Since,
    Serve
};

// A command that works on files (or lists the ports) and shows its own
// results: the whole run.
using FileCommand = ExitStatus (*)(const CliRequest &request);
// A device command: its unit action, made ready from the request, for the
// engine (UnitEngine.h) to run on the units.
using UnitCommandMaker = UnitCommand (*)(const CliRequest &request);

struct CliCommand {
    const char *name;
    const char *synopsis; // the arguments
    int minimum;          // arguments
    int maximum;
    const char *summary;
    const char *description;
    QList<CliOption> options;
    // What runs it: the unit action, or the file command; with both (diff),
    // the file command when every argument is given. Neither: help.
    UnitCommandMaker unit = nullptr;
    FileCommand file = nullptr;
};
