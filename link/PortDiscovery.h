#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// The rules that keep the port selector on the device's USB-to-UART bridge,
// free of any window or file system.

// The number at the end of each name (its trailing decimal digits; 0 when
// there are none or more than 18 of them), first minus second. COM9 sorts
// before COM10 and ttyUSB9 before ttyUSB10; ttyS1 and ttyUSB1 compare equal.
qint64 ComparePortNames(const QString &first, const QString &second);

// Stable sort by ComparePortNames: names that compare equal keep the order
// they came in.
QStringList SortPortNames(QStringList names);

// Each name (up to its first NUL character) followed by "_":
// COM1, COM3 -> "COM1_COM3_".
QString PortSignature(const QStringList &sortedNames);

// A vendor or product number as a USB device states it: hexadecimal digits
// ("10c4"); 0 when the text is not a hexadecimal number.
int ParseUsbNumber(const QString &text);

// What the system tells about one serial port's USB device.
struct SerialPortDevice {
    QString portName;    // the device node's name ("ttyUSB0")
    bool onUsb = false;  // false when no USB device holds the port
    int vendor = 0;      // USB vendor number
    int product = 0;     // USB product number
    QString description; // bus-reported description
    // The USB device's serial number; empty when it has none.
    QString serialNumber = {};
    // The manufacturer the USB device states; empty when it states none.
    QString manufacturer = {};
    // The USB device's place on the bus as the system names it: bus, then
    // the hub ports down to it ("1-2.3"); empty when no USB device holds the
    // port. It stays the same while the device stays in the same socket.
    QString usbPath = {};
};

inline constexpr int KOV_BRIDGE_VENDOR = 0x10C4;
inline constexpr int KOV_BRIDGE_PRODUCT = 0xEA60;

// True for the device's bridge: vendor 0x10C4, product 0xEA60 and one of the
// two descriptions, whole and in the same letter case.
bool IsDeviceBridge(const SerialPortDevice &device);

// The names of the matching ports, in the order given.
QStringList MatchingPortNames(const QList<SerialPortDevice> &devices);

// A USB serial number as it may be shown: it is outside input, so anything
// but printable ASCII without blanks is left out, and it is cut at 32
// characters.
QString ShownSerialNumber(const QString &serialNumber);

// What the open port list shows for a port: its name and, when its unit has
// one, the unit's serial number ("ttyUSB0 - serial 0001").
QString PortListText(const QString &portName, const QString &serialNumber);

// Where the port selection goes after the selector was rebuilt.
struct PortChoice {
    QString portName;       // the port name the link uses from now on
    int selectedIndex = -1; // the selector's item index, -1 for none
};

// The current port when it is still listed (its first item), else the first
// listed port, else none. An empty current port with nothing listed stays
// empty.
PortChoice ChoosePort(const QString &currentPort, const QStringList &items);

// As ChoosePort, but the unit chosen last (wantedSerial, its USB serial
// number; empty when not known) keeps the selection: the port it is on now,
// the current one first when it is there; none while it is not listed, so
// that another unit does not take its place unasked. serialNumbers holds
// each item's serial number.
PortChoice ChooseUnitPort(const QString &currentPort, const QString &wantedSerial,
                          const QStringList &items, const QStringList &serialNumbers);
