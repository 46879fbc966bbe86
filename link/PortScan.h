#pragma once

#include "link/PortDiscovery.h"

#include <QList>
#include <QString>

// Every serial port of the system below the root, in the order the window
// lists them, each with what the system tells about its USB device.
QList<SerialPortDevice> ScanSerialPorts(const QString &root);
