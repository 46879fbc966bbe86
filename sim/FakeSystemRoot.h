#pragma once

#include <string>

namespace sim
{

// What the fake root says about the device.
struct UsbIdentity {
    std::string portName = "ttyUSB0";
    std::string vendor = "10c4";
    std::string product = "ea60";
    std::string productText = "CP2102N USB to UART Bridge Controller";
    std::string serial = "0001";
    // The tool sends its stand-in firmware image only to a device marked
    // with this text; empty: no manufacturer entry, like a device that
    // states none.
    std::string manufacturer = "RURe4 simulator";
    // The USB device's place on the bus: its directory below usb1.
    std::string usbPath = "1-1";
};

// A directory standing for "/" that presents a USB serial device the way
// Linux does: the USB device directory with idVendor, idProduct, product,
// serial and manufacturer, its interface and port directories, the port's entry under
// sys/class/tty with a "device" link to the port directory, and dev/<port>
// as a link to the terminal that carries the line.
//
//   sys/devices/usb1/1-1/{idVendor,idProduct,product,serial,manufacturer}
//   sys/devices/usb1/1-1/1-1:1.0/<port>/
//   sys/class/tty/<port>/device -> ../../../devices/usb1/1-1/1-1:1.0/<port>
//   dev/<port> -> /dev/pts/N
//   dev/serial/by-id/usb-<manufacturer>_<product text>_<serial>-if00-port0 -> ../../<port>
//   dev/serial/by-path/pci-0000:00:14.0-usb-0:<hub ports>:1.0-port0 -> ../../<port>
//
// The links under dev/serial are udev's stable names: by-id follows the
// device wherever it is plugged in, by-path the socket it is plugged into.
//
// Several devices can share one root: one object creates it, the others
// adopt it, each with its own port name and USB path.
class FakeSystemRoot
{
public:
    explicit FakeSystemRoot(UsbIdentity identity = {});
    FakeSystemRoot(const FakeSystemRoot &) = delete;
    FakeSystemRoot &operator=(const FakeSystemRoot &) = delete;
    ~FakeSystemRoot() { Remove(); }

    // Makes a new empty root under the temporary directory.
    bool Create(std::string *error);
    // Presents the device in a root that another object created and
    // removes; Remove then only takes the device out again.
    void Adopt(const std::string &path);
    // The device appears, its port leading to terminalPath.
    bool Plug(const std::string &terminalPath, std::string *error);
    // The device and its port disappear.
    void Unplug();
    bool Plugged() const { return plugged; }
    // Deletes the whole tree (an adopted root: only this device's part).
    void Remove();

    const std::string &Path() const { return root; }
    const UsbIdentity &Identity() const { return identity; }
    // The stable names' paths below the root ("/dev/serial/by-id/...").
    std::string ByIdPath() const;
    std::string ByPathPath() const;

private:
    UsbIdentity identity;
    std::string root;
    bool owned = false;
    bool plugged = false;
};

} // namespace sim
