#pragma once

// rure4-cli's commands: the table the parser is handed, and the one place
// that runs the command a request names.

#include "cli/CliCommand.h"
#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"

#include <QList>

// Every command in the order the help lists them.
const QList<CliCommand> &CliCommands();

// Runs the command the request names: its file command, or its unit action
// through the engine (RunUnitCommand).
ExitStatus RunCliRequest(const CliRequest &request, const QList<CliCommand> &commands);
