/*
 * Decides which of the serial ports found are units to act on, and lists ports as text.
 * FindTargets resolves device paths to port names and leaves the choice to ChooseTargets, which
 * either returns units or says why not and sets an exit status. StationUnits filters by the same
 * kind of names but reports nothing, so a name without a unit is simply passed over.
 */
#include "cli/Targets.h"

#include "cli/ExitStatus.h"
#include "cli/Messages.h"
#include "link/SysfsPorts.h"
#include "link/SystemRoot.h"
#include "link/UnitNames.h"
#include "model/PrintableText.h"

#include <QCoreApplication>
#include <QStringList>

namespace
{

QString Tr(const char *text)
{
    return QCoreApplication::translate("Targets", text);
}

QStringList Names(const QList<SerialPortDevice> &ports)
{
    QStringList names;
    for (const SerialPortDevice &port : ports)
        names << port.portName;
    return names;
}

QString Dash(const QString &text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

// "ttyUSB0 (serial SIM0001, USB path 1-1)": what names the unit.
QString Described(const SerialPortDevice &unit)
{
    // All three values go in with one arg call, so a "%" in a serial number is not taken for a
    // place to fill.
    return Tr("%1 (serial %2, USB path %3)")
        .arg(unit.portName, Dash(unit.serialNumber), Dash(unit.usbPath));
}

QString DescribedList(const QList<SerialPortDevice> &units)
{
    QStringList described;
    for (const SerialPortDevice &unit : units)
        described << Described(unit);
    return described.join(QStringLiteral(", "));
}

// Ends the messages about a failed choice with what is there instead. Matching units come first,
// since one of them is probably what was meant; other ports are named only when there are none.
QString Found(const QList<SerialPortDevice> &matching, const QList<SerialPortDevice> &ports)
{
    if (!matching.isEmpty())
        return Tr("found: %1").arg(DescribedList(matching));
    if (ports.isEmpty())
        return Tr("no serial ports found");
    return Tr("serial ports found, none a KOV Series 4: %1")
        .arg(Names(ports).join(QStringLiteral(", ")));
}

QString UsbNumbers(const SerialPortDevice &port)
{
    if (!port.onUsb)
        return QStringLiteral("-");
    // Hexadecimal, filled with zeros to four digits: vendor 0x403 and product 0x6001 give
    // "0403:6001".
    return QStringLiteral("%1:%2")
        .arg(port.vendor, 4, 16, QLatin1Char('0'))
        .arg(port.product, 4, 16, QLatin1Char('0'));
}

} // namespace

Targets ChooseTargets(const QList<SerialPortDevice> &ports, const QList<UnitNameGiven> &names,
                      bool all, bool fromEnvironment)
{
    QList<SerialPortDevice> matching;
    for (const SerialPortDevice &port : ports)
        if (IsDeviceBridge(port))
            matching << port;

    Targets targets;
    // Names given decide alone: this branch always returns, so all has no effect on them.
    if (!names.isEmpty()) {
        // Marked by index rather than collected by name: "ttyUSB0" and "1-1" may name the same
        // unit, which is then acted on once, and the units keep the order of the ports.
        QList<bool> chosen(matching.size(), false);
        for (const UnitNameGiven &given : names) {
            const QString source = fromEnvironment ? Tr(" (from RURE4_PORT)") : QString();
            const QList<qsizetype> named = UnitsNamed(matching, given.name, given.pathPort);
            if (named.size() == 1) {
                chosen[named.first()] = true;
                continue;
            }
            if (named.size() > 1) {
                QList<SerialPortDevice> several;
                for (qsizetype index : named)
                    several << matching.at(index);
                Complain(Tr("%1%2 names %3 KOV Series 4: %4. Name one by its port or USB path.")
                             .arg(given.name, source)
                             .arg(named.size())
                             .arg(DescribedList(several)));
                // The first name that fails sets the status, and the loop goes on so that each
                // wrong name is told in one run. An ambiguous name followed by an unknown one ends
                // as Usage.
                if (targets.status == ExitStatus::Success)
                    targets.status = ExitStatus::Usage;
                continue;
            }
            // A port of the system that is not a KOV keeps the words it had.
            const QString port = IsDevicePath(given.name) ? given.pathPort : given.name;
            // For a device path, the port it resolved to is what counts. An empty one means that
            // it led to no port, and must not be looked up.
            const bool systemPort = !port.isEmpty() && Names(ports).contains(port);
            Complain((systemPort ? Tr("no KOV Series 4 on %1%2; %3.").arg(given.name, source)
                                 : Tr("no KOV Series 4 named %1%2; %3.").arg(given.name, source))
                         .arg(Found(matching, ports)));
            if (targets.status == ExitStatus::Success)
                targets.status = ExitStatus::Link;
        }
        // All or nothing: a single name that failed leaves units empty, so nothing is done to the
        // units that were named correctly.
        if (targets.status == ExitStatus::Success)
            for (qsizetype index = 0; index < matching.size(); ++index)
                if (chosen.at(index))
                    targets.units << matching.at(index);
        return targets;
    }
    if (matching.isEmpty()) {
        Complain(Tr("no KOV Series 4 found (%1). Plug it in and put it into program mode.")
                     .arg(Found(matching, ports)));
        targets.status = ExitStatus::Link;
        return targets;
    }
    // Several units are acted on only when asked for; a single one needs neither a name nor all.
    if (matching.size() > 1 && !all) {
        Complain(Tr("%1 KOV Series 4 found: %2. Choose one with --port NAME, or act on each "
                    "with --all.")
                     .arg(matching.size())
                     .arg(DescribedList(matching)));
        targets.status = ExitStatus::Usage;
        return targets;
    }
    targets.units = matching;
    return targets;
}

Targets FindTargets(const CliRequest &request, const QList<SerialPortDevice> &ports)
{
    const QString root = SystemRoot();
    const QStringList portNames = Names(ports);
    QList<UnitNameGiven> names;
    // Only device paths are resolved against the system; any other name goes on with an empty
    // pathPort. ChooseTargets thus needs no look at the system for them.
    for (const QString &name : request.ports)
        names << UnitNameGiven{name, IsDevicePath(name) ? PortOfDevicePath(root, name, portNames)
                                                        : QString()};
    return ChooseTargets(ports, names, request.all, request.portFromEnvironment);
}

QList<SerialPortDevice> StationUnits(const QList<SerialPortDevice> &ports, const QStringList &names)
{
    QList<SerialPortDevice> matching;
    for (const SerialPortDevice &port : ports)
        if (IsDeviceBridge(port))
            matching << port;
    // No names means no restriction, so a caller that asks about one name must not pass an empty
    // list.
    if (names.isEmpty())
        return matching;
    const QString root = SystemRoot();
    const QStringList portNames = Names(ports);
    QList<bool> listed(matching.size(), false);
    for (const QString &name : names) {
        const QString pathPort =
            IsDevicePath(name) ? PortOfDevicePath(root, name, portNames) : QString();
        // Unlike in ChooseTargets, a name that fits several units lists them all. Marking by index
        // keeps a unit that two names fit from appearing twice.
        for (qsizetype index : UnitsNamed(matching, name, pathPort))
            listed[index] = true;
    }
    QList<SerialPortDevice> units;
    for (qsizetype index = 0; index < matching.size(); ++index)
        if (listed.at(index))
            units << matching.at(index);
    return units;
}

QStringList PortListing(const QList<SerialPortDevice> &ports, bool allPorts)
{
    QList<QStringList> rows;
    for (const SerialPortDevice &port : ports) {
        const bool matches = IsDeviceBridge(port);
        if (!matches && !allPorts)
            continue;
        // Escaped before the columns are measured.
        QStringList row{PrintableText(port.portName), UsbNumbers(port),
                        PrintableText(Dash(port.serialNumber)), PrintableText(Dash(port.usbPath)),
                        PrintableText(Dash(port.description))};
        // A sixth cell that only these rows have. It is always the last in its row, so it needs no
        // width.
        if (!matches)
            row << Tr("(not matching)");
        rows << row;
    }
    // Every column but the last as wide as its widest cell.
    QList<qsizetype> widths(5, 0);
    // Goes by the five widths, not by the row, so the sixth cell is never measured. With "ttyS0"
    // and "ttyUSB0" the first column becomes 7 wide.
    for (const QStringList &row : rows)
        for (qsizetype column = 0; column < widths.size(); ++column)
            widths[column] = qMax(widths.at(column), row.at(column).size());
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line;
        for (qsizetype column = 0; column < row.size(); ++column) {
            if (column > 0)
                line += QStringLiteral("  ");
            // The last cell of a row is not padded, so no line gets filled up with spaces at its
            // end. This also keeps the index within widths: in a row of six, only columns 0 to 4
            // look a width up.
            line += column + 1 < row.size() ? row.at(column).leftJustified(widths.at(column))
                                            : row.at(column);
        }
        lines << line;
    }
    return lines;
}
