#pragma once

// How the user names a unit, and how files made for several units are
// named: rules on what the system tells about each port, free of any file
// system.

#include "link/PortDiscovery.h"

#include <QList>
#include <QString>
#include <QStringList>

// True when the name is a path (it holds a "/"): it names the unit through
// the device node it leads to, not by itself.
bool IsDevicePath(const QString &name);

// The positions in units of the units that the name stands for: those whose
// port name, USB serial number or USB path is the name, whole and in the
// same letter case. A device path stands for the unit on pathPort, the port
// it leads to (empty: none). More than one position: the name is ambiguous,
// as a serial number that two units share.
QList<qsizetype> UnitsNamed(const QList<SerialPortDevice> &units, const QString &name,
                            const QString &pathPort = QString());

// True when the text can be a file's name as it stands on any file system:
// 1 to 64 of the letters A to Z and a to z, the digits, ".", "_", "+" and
// "-", not starting with "." or "-".
bool IsPlainFileName(const QString &text);

// The name of the file that each unit's settings go to when one command
// writes a file for each (without the extension): the unit's USB serial
// number, or its port name when it has none, when its serial number is no
// plain file name, or when another unit of the same run has the same serial
// number or a port of that name (the letter case aside, for file systems
// that ignore it).
QStringList UnitFileNames(const QList<SerialPortDevice> &units);
