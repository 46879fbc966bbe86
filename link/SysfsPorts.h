#pragma once

#include "link/PortDiscovery.h"

#include <QString>
#include <QStringList>

// The system's serial ports as Linux shows them under /sys, read below a
// system root (SystemRoot(); "/" on a real system, a fake tree in tests).
// Links are followed inside that root: an absolute link target names a path
// below the root, never the running system's own /sys.

// The entries of <root>/sys/class/tty/ that have a "device" link, sorted as
// text. A directory that cannot be read gives an empty list.
QStringList ListSystemPorts(const QString &root);

// The USB device that holds the port: from the port's "device" link up to
// four levels to the first directory with an "idVendor" entry: its numbers,
// "product", "serial" and "manufacturer", and its name as the USB path. onUsb stays false when
// there is none; a device whose idVendor cannot be read keeps no numbers and no description, so
// that it matches nothing.
SerialPortDevice ReadPortDevice(const QString &root, const QString &portName);

// The path below root that path leads to once every link on the way is
// followed, as "/sys/devices/..."; empty when the links loop.
QString ResolveInRoot(const QString &root, const QString &path);

// The port among portNames whose device node /dev/<name> the path leads to
// once the links on the way are followed below root: /dev/ttyUSB0 itself,
// /dev/serial/by-id/... and /dev/serial/by-path/..., or a link of a udev
// rule of one's own. A relative path is taken from the current folder.
// Empty when it leads to none of them.
QString PortOfDevicePath(const QString &root, const QString &path, const QStringList &portNames);
