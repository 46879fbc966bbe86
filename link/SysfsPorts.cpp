/*
 * Lists the serial ports of a sysfs tree, reads the USB device behind a port and maps a device
 * path back to a port name. The public functions rest on ResolveInRoot, which follows links by
 * hand because the system would take absolute targets from its own root. Its results leave the
 * root prefix out, so the prefix must be put in front again before a path is used on disk.
 */
#include "link/SysfsPorts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace
{

const int MAX_LINKS_FOLLOWED = 40;
const int MAX_LEVELS_TO_USB_DEVICE = 4;

// "/" stands for the running system: paths below it need no prefix.
QString RootPrefix(const QString &root)
{
    QString prefix = root;
    while (prefix.endsWith(QLatin1Char('/')))
        prefix.chop(1);
    return prefix;
}

// The link's target exactly as stored, relative or absolute.
bool ReadLink(const QString &path, QString *target)
{
    const QByteArray encoded = QFile::encodeName(path);
    QByteArray buffer(4096, Qt::Uninitialized);
    const ssize_t length = ::readlink(encoded.constData(), buffer.data(), buffer.size());
    // readlink() cuts a long target without an error, so a length that fills the whole buffer is
    // refused as possibly incomplete.
    if (length < 0 || length >= buffer.size())
        return false;
    *target = QFile::decodeName(buffer.left(length));
    return true;
}

QString JoinPath(const QStringList &components)
{
    return QLatin1Char('/') + components.join(QLatin1Char('/'));
}

// The first line of a small attribute file, without its line end.
QString ReadLine(const QString &path, bool *ok)
{
    // ok tells only whether the file opened: an empty file gives an empty text with ok true.
    QFile file(path);
    *ok = file.open(QIODevice::ReadOnly);
    if (!*ok)
        return {};
    QString line = QString::fromUtf8(file.readLine(4096));
    while (line.endsWith(QLatin1Char('\n')) || line.endsWith(QLatin1Char('\r')))
        line.chop(1);
    return line;
}

// "/a/b" -> "/a", "/a" -> "/".
QString ParentPath(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QStringLiteral("/") : path.left(slash);
}

} // namespace

// pending holds the components still to walk, resolved those already free of links. When
// /sys/class/tty/ttyUSB0 links to ../../devices/x/ttyUSB0, the two ".." remove tty and class, and
// the result is /sys/devices/x/ttyUSB0.
QString ResolveInRoot(const QString &root, const QString &path)
{
    const QString prefix = RootPrefix(root);
    QStringList pending = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList resolved;
    int linksFollowed = 0;
    while (!pending.isEmpty()) {
        const QString component = pending.takeFirst();
        if (component == QLatin1String("."))
            continue;
        if (component == QLatin1String("..")) {
            // At the top ".." has no effect, so no path or link target climbs out of the root.
            if (!resolved.isEmpty())
                resolved.removeLast();
            continue;
        }
        resolved << component;
        const QString onDisk = prefix + JoinPath(resolved);
        QString target;
        // A component that does not exist is kept like an ordinary name, so a result is no proof
        // that the path exists.
        if (!QFileInfo(onDisk).isSymLink() || !ReadLink(onDisk, &target))
            continue;
        // 40 links are followed and the next one gives up. The empty result is unambiguous, since
        // the root itself comes out as "/".
        if (++linksFollowed > MAX_LINKS_FOLLOWED)
            return {};
        // A relative target starts from the folder that holds the link, so the link's own name has
        // to go.
        resolved.removeLast();
        if (target.startsWith(QLatin1Char('/')))
            resolved.clear();
        // The target's components go in front, as they must be walked before what followed the
        // link.
        pending = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + pending;
    }
    return JoinPath(resolved);
}

QStringList ListSystemPorts(const QString &root)
{
    const QString prefix = RootPrefix(root);
    const QString classPath = QStringLiteral("/sys/class/tty");
    const QString classDir = ResolveInRoot(root, classPath);
    if (classDir.isEmpty())
        return {};
    const QStringList entries =
        QDir(prefix + classDir)
            .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                       QDir::NoSort);
    QStringList ports;
    for (const QString &name : entries) {
        const QString entry = ResolveInRoot(root, classPath + QLatin1Char('/') + name);
        if (entry.isEmpty())
            continue;
        // exists() follows the link and is false when its target is missing, so the link itself is
        // asked for too.
        const QFileInfo device(prefix + entry + QStringLiteral("/device"));
        if (device.isSymLink() || device.exists())
            ports << name;
    }
    // The folder is read unsorted; this order also settles ties later in SortPortNames.
    ports.sort(Qt::CaseSensitive);
    return ports;
}

SerialPortDevice ReadPortDevice(const QString &root, const QString &portName)
{
    SerialPortDevice device;
    device.portName = portName;
    const QString prefix = RootPrefix(root);
    // Resolving the link first makes the climb below go through the real parent folders rather
    // than back into /sys/class/tty.
    QString directory = ResolveInRoot(root, QStringLiteral("/sys/class/tty/") + portName +
                                                QStringLiteral("/device"));
    if (directory.isEmpty())
        return device;
    // Looks at up to five folders: the starting one at level 0 and four above it.
    for (int level = 0; level <= MAX_LEVELS_TO_USB_DEVICE; ++level) {
        // The first folder with an idVendor entry is the USB device; when its
        // numbers cannot be read, it stays without them rather than taking
        // those of a hub further up.
        const QString vendorPath = prefix + directory + QStringLiteral("/idVendor");
        const QFileInfo vendorEntry(vendorPath);
        if (vendorEntry.exists() || vendorEntry.isSymLink()) {
            device.onUsb = true;
            // The last path component, such as "1-2" from a folder ending in "/usb1/1-2".
            device.usbPath = directory.mid(directory.lastIndexOf(QLatin1Char('/')) + 1);
            bool ok = false;
            const QString vendor = ReadLine(vendorPath, &ok);
            if (!ok)
                return device;
            device.vendor = ParseUsbNumber(vendor.trimmed());
            // From here on ok is not looked at: a missing product number becomes 0 and a missing
            // text stays empty.
            device.product = ParseUsbNumber(
                ReadLine(prefix + directory + QStringLiteral("/idProduct"), &ok).trimmed());
            device.description = ReadLine(prefix + directory + QStringLiteral("/product"), &ok);
            device.serialNumber = ReadLine(prefix + directory + QStringLiteral("/serial"), &ok);
            device.manufacturer =
                ReadLine(prefix + directory + QStringLiteral("/manufacturer"), &ok);
            return device;
        }
        if (directory == QLatin1String("/"))
            break;
        directory = ParentPath(directory);
    }
    return device;
}

QString PortOfDevicePath(const QString &root, const QString &path, const QStringList &portNames)
{
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
    const QString leadsTo = ResolveInRoot(root, absolute);
    if (leadsTo.isEmpty())
        return {};
    // The node's own path is resolved as well, so both sides are compared at their end points even
    // when /dev/<name> is a link. The first name that matches wins.
    for (const QString &name : portNames)
        if (ResolveInRoot(root, QStringLiteral("/dev/") + name) == leadsTo)
            return name;
    return {};
}
