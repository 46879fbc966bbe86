#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QTemporaryDir>

// A system root in a temporary directory whose /sys shows serial ports the
// way Linux does: /sys/class/tty/<name> links into /sys/devices, and a port
// with hardware behind it has a "device" link to it.
class FakeSysfs
{
public:
    // How a port hangs below its device.
    enum class Attachment {
        UsbSerial, // ttyUSB: port directory under the interface, two levels below the USB device
        UsbAcm,    // ttyACM: the interface itself, one level below the USB device
        Platform,  // a built-in UART: no USB device anywhere above it
        Virtual,   // a console: no "device" link at all
    };

    // Relative links, as the kernel makes them, or absolute ones ("/sys/..."),
    // which name paths below the root.
    explicit FakeSysfs(bool absoluteLinks = false);
    ~FakeSysfs();
    FakeSysfs(const FakeSysfs &) = delete;
    FakeSysfs &operator=(const FakeSysfs &) = delete;

    QString Root() const { return directory.path(); }
    bool IsValid() const { return directory.isValid(); }

    // A port on a USB device with the given identity.
    void
    AddUsbPort(const QString &name, int vendor = 0x10C4, int product = 0xEA60,
               const QString &description = QStringLiteral("CP2102N USB to UART Bridge Controller"),
               Attachment attachment = Attachment::UsbSerial);
    void AddPort(const QString &name, Attachment attachment);
    // Unplugs the port: its class entry and its device go.
    void RemovePort(const QString &name);

    // The directory of the port's USB device, as a path on disk.
    QString UsbDevicePath(const QString &name) const;

    // A symbolic link at linkPath ("/dev/serial/by-id/...", below the root)
    // to target (below the root too), relative or absolute as the object's
    // links are; the folders on the way are made.
    void AddLink(const QString &linkPath, const QString &target);

    // <root>/dev/<name> as a pseudo-terminal that the port can open; the
    // other end stays with this object and is never read.
    void AddTerminal(const QString &name);

private:
    void Link(const QString &target, const QString &linkPath);
    // The link text that leads from linkPath's directory to target, both
    // paths below the root ("/sys/...").
    QString LinkText(const QString &target, const QString &linkPath) const;
    QString OnDisk(const QString &path) const { return directory.path() + path; }

    QTemporaryDir directory;
    bool absoluteLinks;
    int nextUsbPort = 1;
    QHash<QString, QString> removableDirectories; // port name -> path below root
    QList<int> terminalMasters;
};
