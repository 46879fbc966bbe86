/*
 * Builds a directory tree of attribute files and symbolic links laid out like Linux sysfs. Paths
 * are kept as they read below the root ("/sys/...") and become disk paths through OnDisk. Adding a
 * port makes its device directories first, then the links, and records in removableDirectories
 * what RemovePort deletes later. A directory, attribute or link that cannot be made ends the
 * process through qFatal.
 */
#include "support/FakeSysfs.h"

#include <QDir>
#include <QFile>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace
{

const QString USB_BUS = QStringLiteral("/sys/devices/pci0000:00/0000:00:14.0/usb1");

void WriteAttribute(const QString &path, const QString &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8() + '\n') < 0)
        qFatal("cannot write %s", qPrintable(path));
}

void MakePath(const QString &path)
{
    if (!QDir().mkpath(path))
        qFatal("cannot create %s", qPrintable(path));
}

} // namespace

FakeSysfs::FakeSysfs(bool absoluteLinks) : absoluteLinks(absoluteLinks)
{
    MakePath(OnDisk(QStringLiteral("/sys/class/tty")));
}

FakeSysfs::~FakeSysfs()
{
    for (int master : terminalMasters)
        ::close(master);
}

QString FakeSysfs::LinkText(const QString &target, const QString &linkPath) const
{
    // An absolute text leaves out the temporary root, so whoever follows the link has to put the
    // root in front.
    if (absoluteLinks)
        return target;
    const QString linkDirectory = linkPath.left(linkPath.lastIndexOf(QLatin1Char('/')));
    // From /sys/class/tty/ttyS0 to /sys/devices/platform/serial-ttyS0/tty/ttyS0 this gives
    // ../../devices/platform/serial-ttyS0/tty/ttyS0.
    return QDir(OnDisk(linkDirectory)).relativeFilePath(OnDisk(target));
}

void FakeSysfs::Link(const QString &target, const QString &linkPath)
{
    const QByteArray text = QFile::encodeName(LinkText(target, linkPath));
    const QByteArray path = QFile::encodeName(OnDisk(linkPath));
    if (::symlink(text.constData(), path.constData()) != 0)
        qFatal("cannot link %s", path.constData());
}

void FakeSysfs::AddUsbPort(const QString &name, int vendor, int product, const QString &description,
                           Attachment attachment)
{
    // The number only grows, so a port added after a removal gets a new USB name: 1-1, then 1-2.
    const QString usbName = QStringLiteral("1-%1").arg(nextUsbPort++);
    const QString usbDevice = USB_BUS + QLatin1Char('/') + usbName;
    const QString usbInterface = usbDevice + QLatin1Char('/') + usbName + QStringLiteral(":1.0");
    MakePath(OnDisk(usbInterface));
    // Four hexadecimal digits, zero-padded and lower case: 0x10C4 is written as 10c4.
    WriteAttribute(OnDisk(usbDevice + QStringLiteral("/idVendor")),
                   QStringLiteral("%1").arg(vendor, 4, 16, QLatin1Char('0')));
    WriteAttribute(OnDisk(usbDevice + QStringLiteral("/idProduct")),
                   QStringLiteral("%1").arg(product, 4, 16, QLatin1Char('0')));
    WriteAttribute(OnDisk(usbDevice + QStringLiteral("/product")), description);

    // ttyACM0 ends up at 1-1:1.0/tty/ttyACM0, ttyUSB0 one level deeper at
    // 1-1:1.0/ttyUSB0/tty/ttyUSB0.
    const QString portDevice =
        attachment == Attachment::UsbAcm ? usbInterface : usbInterface + QLatin1Char('/') + name;
    const QString tty = portDevice + QStringLiteral("/tty/") + name;
    MakePath(OnDisk(tty));
    Link(portDevice, tty + QStringLiteral("/device"));
    Link(tty, QStringLiteral("/sys/class/tty/") + name);
    // The USB device is recorded, not the port directory, so removal takes the identity files
    // along and UsbDevicePath can return it.
    removableDirectories.insert(name, usbDevice);
}

void FakeSysfs::AddPort(const QString &name, Attachment attachment)
{
    if (attachment == Attachment::UsbSerial || attachment == Attachment::UsbAcm) {
        AddUsbPort(name, 0x10C4, 0xEA60, QStringLiteral("CP2102N USB to UART Bridge Controller"),
                   attachment);
        return;
    }
    const bool virtualTty = attachment == Attachment::Virtual;
    const QString portDevice = virtualTty ? QStringLiteral("/sys/devices/virtual/tty/") + name
                                          : QStringLiteral("/sys/devices/platform/serial-") + name;
    const QString tty = virtualTty ? portDevice : portDevice + QStringLiteral("/tty/") + name;
    MakePath(OnDisk(tty));
    if (!virtualTty)
        Link(portDevice, tty + QStringLiteral("/device"));
    Link(tty, QStringLiteral("/sys/class/tty/") + name);
    removableDirectories.insert(name, portDevice);
}

void FakeSysfs::RemovePort(const QString &name)
{
    // Removes the link itself, not the directory it leads to.
    if (!QFile::remove(OnDisk(QStringLiteral("/sys/class/tty/") + name)))
        qFatal("no port %s to remove", qPrintable(name));
    // Has to follow the check above: for an unknown name take() gives an empty path, which OnDisk
    // turns into the whole root.
    QDir(OnDisk(removableDirectories.take(name))).removeRecursively();
}

QString FakeSysfs::UsbDevicePath(const QString &name) const
{
    return OnDisk(removableDirectories.value(name));
}

void FakeSysfs::AddLink(const QString &linkPath, const QString &target)
{
    MakePath(OnDisk(linkPath.left(linkPath.lastIndexOf(QLatin1Char('/')))));
    Link(target, linkPath);
}

void FakeSysfs::AddTerminal(const QString &name)
{
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0)
        qFatal("cannot open a pseudo-terminal");
    // The master stays open until the destructor, since closing it would hang up the terminal.
    terminalMasters << master;
    MakePath(OnDisk(QStringLiteral("/dev")));
    const QByteArray path = QFile::encodeName(OnDisk(QStringLiteral("/dev/") + name));
    // Leads to the real terminal device outside the root, so Link, which works on paths below the
    // root, is not used.
    if (::symlink(::ptsname(master), path.constData()) != 0)
        qFatal("cannot link %s", path.constData());
}
