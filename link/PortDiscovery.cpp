#include "link/PortDiscovery.h"

#include <algorithm>

namespace
{

qint64 PortNumber(const QString &name)
{
    bool ok = false;
    const int number = name.mid(3, 10).toInt(&ok, 10);
    return ok ? number : 0;
}

} // namespace

qint64 ComparePortNames(const QString &first, const QString &second)
{
    // In 64 bits the difference of two ints cannot overflow.
    return PortNumber(first) - PortNumber(second);
}

QStringList SortPortNames(QStringList names)
{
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
