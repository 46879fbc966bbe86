#pragma once

// Which ports a device command acts on, found as the window finds them.

#include "link/PortDiscovery.h"

#include <QList>
#include <QString>

struct Targets {
    QList<SerialPortDevice> units; // in the window's order
    int status = 0; // an ExitStatus; not Success: nothing to act on, and it has been said why
};

// The matching port named by portOption ("ttyUSB0" or "/dev/ttyUSB0"); else
// every matching port with all; else the only one. No matching port, a named
// port that does not match, or several and neither --port nor --all: a
// message that names the ports found.
Targets ChooseTargets(const QList<SerialPortDevice> &ports, const QString &portOption, bool all);

// The matching ports, one a line (name, vendor:product, product text); with
// allPorts the others too, marked as not matching.
QStringList PortListing(const QList<SerialPortDevice> &ports, bool allPorts);
