#pragma once

// The commands that talk to devices. Each returns the ExitStatus.

#include "cli/CliOptions.h"

int RunIdentify(const CliRequest &request);
int RunGet(const CliRequest &request);
int RunSend(const CliRequest &request);
// diff with one file: the file against the attached device.
int RunDiffWithDevice(const CliRequest &request);
int RunReset(const CliRequest &request);
int RunUpdateFirmware(const CliRequest &request);
