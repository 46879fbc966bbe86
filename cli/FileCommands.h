#pragma once

// The commands that work on settings files alone. Each returns the
// ExitStatus.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"

ExitStatus RunCheck(const CliRequest &request);
ExitStatus RunReport(const CliRequest &request);
// diff with two files.
ExitStatus RunDiffFiles(const CliRequest &request);
ExitStatus RunList(const CliRequest &request);
