#pragma once

// Which ports a device command acts on, found as the window finds them.

#include "cli/CliRequest.h"
#include "cli/ExitStatus.h"
#include "link/PortDiscovery.h"

#include <QList>
#include <QString>

struct Targets {
    QList<SerialPortDevice> units; // in the window's order
    // Not Success: nothing to act on, and it has been said why.
    ExitStatus status = ExitStatus::Success;
};

// A name the user gave for a unit and, for a device path, the port it leads
// to (empty when it leads to none).
struct UnitNameGiven {
    QString name;
    QString pathPort = {};
};

// The matching ports that the names stand for (UnitsNamed), each once, in
// the window's order; else every matching port with all; else the only one.
// No matching port, a name that stands for none or for several, or several
// ports and neither a name nor all: a message that says which units there
// are, and the status. fromEnvironment: the one name came from RURE4_PORT,
// which the message says.
Targets ChooseTargets(const QList<SerialPortDevice> &ports, const QList<UnitNameGiven> &names,
                      bool all, bool fromEnvironment = false);

// The units the request names among the system's ports (ChooseTargets),
// a path given as a name resolved below the system root.
Targets FindTargets(const CliRequest &request, const QList<SerialPortDevice> &ports);

// A station's units in a look at the ports: the matching ports that one of
// names stands for (every matching port when names is empty), in the look's
// order; a path given as a name resolved below the system root. A name that
// stands for none now names a unit yet to come.
QList<SerialPortDevice> StationUnits(const QList<SerialPortDevice> &ports,
                                     const QStringList &names);

// The matching ports, one a line (name, vendor:product, USB serial number,
// USB path, product text); with allPorts the others too, marked as not
// matching.
QStringList PortListing(const QList<SerialPortDevice> &ports, bool allPorts);
