#include "sim/FakeSystemRoot.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace sim
{

namespace
{

bool WriteLine(const fs::path &path, const std::string &text)
{
    std::ofstream file(path);
    file << text << '\n';
    return bool(file);
}

} // namespace

FakeSystemRoot::FakeSystemRoot(UsbIdentity identity) : identity(std::move(identity)) {}

bool FakeSystemRoot::Create(std::string *error)
{
    Remove();
    std::error_code code;
    std::string pattern = (fs::temp_directory_path(code) / "rure4-sim-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        if (error)
            *error = "cannot create " + pattern;
        return false;
    }
    root = pattern;
    owned = true;
    fs::create_directories(fs::path(root) / "dev", code);
    fs::create_directories(fs::path(root) / "sys/class/tty", code);
    if (code && error)
        *error = code.message();
    return !code;
}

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
    fs::remove_all(base / "sys/class/tty" / identity.portName, code);
    fs::remove_all(base / "sys/devices/usb1" / identity.usbPath, code);
    plugged = false;
}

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
