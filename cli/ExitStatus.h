#pragma once

#include "model/UsageStatus.h"

// What rure4-cli exits with.
enum class ExitStatus : int {
    Success = 0,
    Difference = 1,            // diff and check found one, or send --verify read back another value
    Usage = USAGE_EXIT_STATUS, // a wrong command line, or a question that cannot be asked
    Link = 3,                  // a link error, no device found, or a failed firmware update
    // A file could not be read or written, or is no settings file; results
    // could not be written to standard output (or standard error); or the
    // firmware image is the stand-in and the device is not the simulator.
    File = 4,
};

// The run was ended by the interrupt (SIGINT 130, SIGTERM 143, SIGHUP 129),
// as a shell reports a program the signal ended; so is a unit it stopped.
constexpr ExitStatus InterruptedStatus(int signal)
{
    return ExitStatus(128 + signal);
}

// The number the program exits with, and that the JSON documents and the
// help texts show.
constexpr int StatusNumber(ExitStatus status)
{
    return int(status);
}
