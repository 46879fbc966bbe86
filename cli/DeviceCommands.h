#pragma once

// The commands that talk to devices, each made ready from the request as a
// unit action for the engine (UnitEngine.h) to run on the units.

#include "cli/CliRequest.h"
#include "cli/UnitAction.h"

UnitCommand IdentifyCommand(const CliRequest &request);
UnitCommand GetCommand(const CliRequest &request);
UnitCommand SendCommand(const CliRequest &request);
// diff with one file: the file against the unit.
UnitCommand DiffWithUnitCommand(const CliRequest &request);
UnitCommand ResetCommand(const CliRequest &request);
UnitCommand UpdateFirmwareCommand(const CliRequest &request);
