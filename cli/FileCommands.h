#pragma once

// The commands that work on settings files alone. Each returns the
// ExitStatus.

#include "cli/CliOptions.h"

int RunCheck(const CliRequest &request);
int RunReport(const CliRequest &request);
// diff with two files.
int RunDiffFiles(const CliRequest &request);
int RunList(const CliRequest &request);
