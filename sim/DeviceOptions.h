#pragma once

#include "sim/Device.h"

#include <string>

namespace sim
{

// The options of rure4-sim that set up one device: what it reports
// (--revision L, --series C), --return-to-program-mode, and its faults
// (--silent-at N, --nak-row N, ...). rure4-sim reads them from its command
// line; tests give the same options to a device of their own.
enum class DeviceOption {
    Unknown,   // not one of them
    Flag,      // stands alone
    WithValue, // takes the next argument as its value
};
DeviceOption DeviceOptionKind(const std::string &option);

// Applies one such option, with its value (empty for a flag), to the device.
// Returns what is wrong with the value ("--silent-at: not a number: x"), or
// an empty text when the device took it.
std::string ApplyDeviceOption(Device &device, const std::string &option, const std::string &value);

// A text as given on the command line, with \r, \n and \xHH standing for
// their bytes.
std::string Unescape(const std::string &text);

} // namespace sim
