#pragma once

#include "model/UsageStatus.h"

// What rure4-cli exits with.
namespace ExitStatus
{
constexpr int Success = 0;
constexpr int Difference = 1; // diff and check found one, or send --verify read back another value
constexpr int Usage = USAGE_EXIT_STATUS; // a wrong command line, or a question that cannot be asked
constexpr int Link = 3; // a link error, no device found, or a failed firmware update
// A file could not be read or written, or is no settings file; results could
// not be written to standard output (or standard error); or the firmware
// image is the stand-in and the device is not the simulator.
constexpr int File = 4;
// The run was ended by the interrupt (SIGINT 130, SIGTERM 143, SIGHUP 129),
// as a shell reports a program the signal ended; so is a unit it stopped.
constexpr int Interrupted(int signal)
{
    return 128 + signal;
}
} // namespace ExitStatus
