/*
 * Filters serial port records down to the device's bridge, orders port names by their trailing
 * number and decides which listed port stays selected. The lists it builds feed the selector, and
 * the two choosing functions return a name together with its index in that same list. Nothing is
 * kept between calls, so the caller must pass item and serial number lists in matching order.
 */
#include "link/PortDiscovery.h"

#include <QCoreApplication>

#include <algorithm>

namespace
{

// Up to 18 digits, so that the difference of two numbers fits in 64 bits.
constexpr qsizetype MAX_PORT_NUMBER_DIGITS = 18;

// Scans back from the end while it meets ASCII digits: for "ttyUSB10" start stops at 6, two digits
// remain and the result is 10.
qint64 PortNumber(const QString &name)
{
    qsizetype start = name.size();
    while (start > 0 && name.at(start - 1) >= QLatin1Char('0') &&
           name.at(start - 1) <= QLatin1Char('9'))
        --start;
    const qsizetype digits = name.size() - start;
    if (digits == 0 || digits > MAX_PORT_NUMBER_DIGITS)
        return 0;
    return QStringView(name).sliced(start).toLongLong();
}

} // namespace

qint64 ComparePortNames(const QString &first, const QString &second)
{
    return PortNumber(first) - PortNumber(second);
}

QStringList SortPortNames(QStringList names)
{
    // Names with different prefixes can tie, and an unstable sort would leave their order, and so
    // the text of PortSignature, unspecified.
    std::stable_sort(names.begin(), names.end(),
                     [](const QString &a, const QString &b) { return ComparePortNames(a, b) < 0; });
    return names;
}

QString PortSignature(const QStringList &sortedNames)
{
    QString signature;
    for (const QString &name : sortedNames) {
        const qsizetype end = name.indexOf(QChar(0));
        signature += end < 0 ? name : name.left(end);
        signature += QLatin1Char('_');
    }
    return signature;
}

int ParseUsbNumber(const QString &text)
{
    bool ok = false;
    // "ea60" gives 60000; text too large for an int clears ok as well and ends as 0.
    const int number = text.toInt(&ok, 16);
    return ok ? number : 0;
}

bool IsDeviceBridge(const SerialPortDevice &device)
{
    return device.onUsb && device.vendor == KOV_BRIDGE_VENDOR &&
           device.product == KOV_BRIDGE_PRODUCT &&
           (device.description == QLatin1String("VARNO Tavrin KOV series 4") ||
            device.description == QLatin1String("CP2102N USB to UART Bridge Controller"));
}

QStringList MatchingPortNames(const QList<SerialPortDevice> &devices)
{
    QStringList names;
    for (const SerialPortDevice &device : devices)
        if (IsDeviceBridge(device))
            names << device.portName;
    return names;
}

PortChoice ChoosePort(const QString &currentPort, const QStringList &items)
{
    if (!currentPort.isEmpty()) {
        const qsizetype index = items.indexOf(currentPort);
        if (index >= 0)
            return {currentPort, int(index)};
    }
    if (!items.isEmpty())
        return {items.first(), 0};
    return {};
}

PortChoice ChooseUnitPort(const QString &currentPort, const QString &wantedSerial,
                          const QStringList &items, const QStringList &serialNumbers)
{
    if (wantedSerial.isEmpty())
        return ChoosePort(currentPort, items);
    int found = -1;
    for (int index = 0; index < items.size(); ++index) {
        // value() gives an empty string past the end of the list, which cannot equal the non-empty
        // wantedSerial, so a short list is harmless.
        if (serialNumbers.value(index) != wantedSerial)
            continue;
        // The first match is kept unless a later one is the current port: with the serial on items
        // 0 and 1 and the current port at 1, found goes from 0 to 1.
        if (found < 0 || items.at(index) == currentPort)
            found = index;
    }
    if (found < 0)
        return {};
    return {items.at(found), found};
}

QString ShownSerialNumber(const QString &serialNumber)
{
    QString serial;
    for (const QChar c : serialNumber) {
        if (c.unicode() > 0x20 && c.unicode() < 0x7F)
            serial += c;
        if (serial.size() == 32)
            break;
    }
    return serial;
}

QString PortListText(const QString &portName, const QString &serialNumber)
{
    const QString serial = ShownSerialNumber(serialNumber);
    if (serial.isEmpty())
        return portName;
    // The two-argument arg() fills both places in one pass, so a "%2" inside the port name is not
    // replaced.
    return QCoreApplication::translate("PortDiscovery", "%1 - serial %2").arg(portName, serial);
}
