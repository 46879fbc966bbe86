/*
 * Sorts the listed port names by trailing number, then reads one record for each.
 */
#include "link/PortScan.h"

#include "link/SysfsPorts.h"

QList<SerialPortDevice> ScanSerialPorts(const QString &root)
{
    QList<SerialPortDevice> devices;
    for (const QString &port : SortPortNames(ListSystemPorts(root)))
        devices << ReadPortDevice(root, port);
    return devices;
}
