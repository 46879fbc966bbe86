/*
 * Turns textual options into settings of a Device. A caller can ask DeviceOptionKind whether an
 * option takes the next argument, then pass both to ApplyDeviceOption, which checks the values
 * that can be wrong before it writes the device's fields. The option names stand in both functions
 * and have to agree: one known to DeviceOptionKind alone ends as "unknown option".
 */
#include "sim/DeviceOptions.h"

#include <cctype>
#include <cstdlib>
#include <optional>

namespace sim
{

namespace
{

std::optional<int> Number(const std::string &text)
{
    char *end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // For "12x" strtol leaves end at the 'x', so the text is refused; a number too large for long
    // comes back as the limit of long and fails the range. Negative numbers are refused, so the -1
    // that means no fault cannot be given.
    if (text.empty() || *end != '\0' || n < 0 || n > 65535)
        return std::nullopt;
    return static_cast<int>(n);
}

} // namespace

DeviceOption DeviceOptionKind(const std::string &option)
{
    for (const char *flag : {"--return-to-program-mode", "--short-identify", "--chatter"})
        if (option == flag)
            return DeviceOption::Flag;
    for (const char *withValue :
         {"--revision", "--series", "--silent-at", "--silent-once-at", "--unplug-at-memory",
          "--terminator", "--identify-prefix", "--reset-reply", "--announce", "--product-reply",
          "--nak-row", "--unplug-at-row", "--change-on-write"})
        if (option == withValue)
            return DeviceOption::WithValue;
    return DeviceOption::Unknown;
}

std::string ApplyDeviceOption(Device &device, const std::string &option, const std::string &value)
{
    Faults &faults = device.faults;
    if (option == "--revision" || option == "--series") {
        // Unescaped before counting, so \x41 passes as one character.
        const std::string character = Unescape(value);
        if (character.size() != 1)
            return option + " takes one character";
        (option == "--revision" ? device.revision : device.series) = character[0];
    } else if (option == "--return-to-program-mode") {
        device.returnToProgramMode = true;
    } else if (option == "--short-identify") {
        faults.shortIdentify = true;
    } else if (option == "--chatter") {
        faults.chatter = true;
    } else if (option == "--terminator") {
        char *end = nullptr;
        // Base 16 takes "0d" and "0x0d" alike.
        const long byte = std::strtol(value.c_str(), &end, 16);
        if (value.empty() || *end != '\0' || byte < 0 || byte > 255)
            return "--terminator: not a byte in hexadecimal: " + value;
        faults.terminator = static_cast<std::uint8_t>(byte);
    } else if (option == "--identify-prefix") {
        faults.identifyPrefix = Unescape(value);
    } else if (option == "--reset-reply") {
        // An empty value still sets the reply, which leaves the reset unanswered; a terminator, if
        // wanted, has to be part of the text.
        faults.resetReply = Unescape(value);
    } else if (option == "--announce") {
        faults.announcement = Unescape(value);
    } else if (option == "--product-reply") {
        faults.productReply = Unescape(value);
    } else {
        int *number = option == "--silent-at"          ? &faults.silentMemory
                      : option == "--silent-once-at"   ? &faults.silentOnceMemory
                      : option == "--unplug-at-memory" ? &faults.unplugAtMemory
                      : option == "--nak-row"          ? &faults.nakRow
                      : option == "--unplug-at-row"    ? &faults.unplugAtRow
                      : option == "--change-on-write"  ? &faults.changeOnWrite
                                                       : nullptr;
        if (!number)
            return "unknown option " + option;
        const std::optional<int> n = Number(value);
        if (!n)
            return option + ": not a number: " + value;
        *number = *n;
    }
    return std::string();
}

std::string Unescape(const std::string &text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing to escape and is kept.
        if (text[i] != '\\' || i + 1 == text.size()) {
            out.push_back(text[i]);
            continue;
        }
        const char kind = text[++i];
        if (kind == 'r') {
            out.push_back('\r');
        } else if (kind == 'n') {
            out.push_back('\n');
        } else if (kind == 'x' && i + 2 < text.size() &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
                   std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Exactly two digits are read: \x414 gives 'A' and then '4'.
            out.push_back(
                static_cast<char>(std::strtol(text.substr(i + 1, 2).c_str(), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(kind);
        }
    }
    return out;
}

} // namespace sim
