/*
 * Lays a USB serial device out as directories, small text files and symbolic links below a root
 * directory, and takes it out again. Create or Adopt sets the root; Plug and Unplug then work
 * below it, with names derived from the identity given at construction. Plug stops at the first
 * error and undoes what it made, whereas removal ignores errors and goes on. Whether the root is
 * owned decides if Remove deletes the whole tree or just this device's entries.
 */
#include "sim/FakeSystemRoot.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace sim
{

namespace
{

// The stream does not throw, so a file that cannot be opened also ends in false here.
bool WriteLine(const fs::path &path, const std::string &text)
{
    std::ofstream file(path);
    file << text << '\n';
    return bool(file);
}

// As udev writes a USB text into a link's name: a space becomes "_", and so
// does every character it does not keep.
std::string LinkNamePart(const std::string &text)
{
    std::string part;
    for (const char character : text) {
        // std::isalnum is undefined for a negative char, hence the unsigned byte. The 0x80 limit
        // shuts out letters a locale may add, so a two-byte UTF-8 character becomes "__".
        const auto byte = static_cast<unsigned char>(character);
        const bool kept = std::isalnum(byte) || std::strchr("#+-.:=@_", character) != nullptr;
        part.push_back(kept && byte < 0x80 ? character : '_');
    }
    return part;
}

} // namespace

std::string FakeSystemRoot::ByIdPath() const
{
    // The vendor number stands in for a missing manufacturer text: vendor 10c4 without one gives a
    // name beginning "usb-10c4_".
    std::string name = "usb-" + LinkNamePart(identity.manufacturer.empty() ? identity.vendor
                                                                           : identity.manufacturer);
    name += "_" + LinkNamePart(identity.productText);
    if (!identity.serial.empty())
        name += "_" + LinkNamePart(identity.serial);
    return "/dev/serial/by-id/" + name + "-if00-port0";
}

std::string FakeSystemRoot::ByPathPath() const
{
    // "1-2.3": bus 1, port 3 of the hub on port 2; udev writes the ports.
    const std::size_t dash = identity.usbPath.find('-');
    // "1-2.3" gives "2.3"; a path without a dash is used whole.
    const std::string ports =
        dash == std::string::npos ? identity.usbPath : identity.usbPath.substr(dash + 1);
    return "/dev/serial/by-path/pci-0000:00:14.0-usb-0:" + LinkNamePart(ports) + ":1.0-port0";
}

FakeSystemRoot::FakeSystemRoot(UsbIdentity identity) : identity(std::move(identity)) {}

bool FakeSystemRoot::Create(std::string *error)
{
    Remove();
    std::error_code code;
    std::string pattern = (fs::temp_directory_path(code) / "rure4-sim-XXXXXX").string();
    // mkdtemp fills in the X's in the string's own buffer, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) {
        if (error)
            *error = "cannot create " + pattern;
        return false;
    }
    root = pattern;
    // Set before the directories are made, so that Remove deletes the tree even if making them
    // fails.
    owned = true;
    fs::create_directories(fs::path(root) / "dev", code);
    fs::create_directories(fs::path(root) / "sys/class/tty", code);
    if (code && error)
        *error = code.message();
    return !code;
}

// Needs a root from Create or Adopt. Steps run only while code is clear, so the first failure
// skips the rest and is the one reported.
bool FakeSystemRoot::Plug(const std::string &terminalPath, std::string *error)
{
    Unplug();
    const fs::path base(root);
    const fs::path usbDevice = base / "sys/devices/usb1" / identity.usbPath;
    const fs::path port = usbDevice / (identity.usbPath + ":1.0") / identity.portName;
    const fs::path classEntry = base / "sys/class/tty" / identity.portName;
    std::error_code code;
    fs::create_directories(port, code);
    if (!code)
        fs::create_directories(classEntry, code);
    if (!code && !(WriteLine(usbDevice / "idVendor", identity.vendor) &&
                   WriteLine(usbDevice / "idProduct", identity.product) &&
                   WriteLine(usbDevice / "product", identity.productText) &&
                   WriteLine(usbDevice / "serial", identity.serial) &&
                   (identity.manufacturer.empty() ||
                    WriteLine(usbDevice / "manufacturer", identity.manufacturer))))
        code = std::make_error_code(std::errc::io_error);
    if (!code)
        fs::create_directory_symlink("../../../devices/usb1/" + identity.usbPath + "/" +
                                         identity.usbPath + ":1.0/" + identity.portName,
                                     classEntry / "device", code);
    if (!code)
        fs::create_symlink(terminalPath, base / "dev" / identity.portName, code);
    // Two devices with the same serial number share a stable name, which
    // leads to the first one, as with udev.
    for (const std::string &stable : {ByIdPath(), ByPathPath()}) {
        // The leading slash has to go: joining an absolute path to base would discard base and
        // lead to the real /dev.
        const fs::path link = base / stable.substr(1);
        if (!code)
            fs::create_directories(link.parent_path(), code);
        if (!code && !fs::is_symlink(link, code))
            fs::create_symlink("../../" + identity.portName, link, code);
    }
    // Set even after a failure, because Unplug returns at once for a device that is not plugged
    // and would leave the partial entries behind.
    plugged = true;
    if (code) {
        if (error)
            *error = code.message();
        Unplug();
        return false;
    }
    return true;
}

void FakeSystemRoot::Adopt(const std::string &path)
{
    Remove();
    root = path;
    owned = false;
}

void FakeSystemRoot::Unplug()
{
    if (!plugged || root.empty())
        return;
    const fs::path base(root);
    std::error_code code;
    fs::remove(base / "dev" / identity.portName, code);
    for (const std::string &stable : {ByIdPath(), ByPathPath()}) {
        const fs::path link = base / stable.substr(1);
        // A stable link that leads to another port belongs to another device in the same root and
        // stays.
        if (fs::read_symlink(link, code) == fs::path("../../" + identity.portName))
            fs::remove(link, code);
    }
    fs::remove_all(base / "sys/class/tty" / identity.portName, code);
    fs::remove_all(base / "sys/devices/usb1" / identity.usbPath, code);
    plugged = false;
}

// An owned root goes with the entries of every device in it, so the objects that adopted it should
// be finished first. Clearing root makes a second call do nothing.
void FakeSystemRoot::Remove()
{
    if (root.empty())
        return;
    if (owned) {
        std::error_code code;
        fs::remove_all(root, code);
    } else {
        Unplug();
    }
    root.clear();
    owned = false;
    plugged = false;
}

} // namespace sim
