#include "cli/Targets.h"

#include "cli/ExitStatus.h"
#include "cli/Messages.h"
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

QString Found(const QList<SerialPortDevice> &matching, const QList<SerialPortDevice> &ports)
{
    if (!matching.isEmpty())
        return Tr("found: %1").arg(Names(matching).join(QStringLiteral(", ")));
    if (ports.isEmpty())
        return Tr("no serial ports found");
    return Tr("serial ports found, none a KOV Series 4: %1")
        .arg(Names(ports).join(QStringLiteral(", ")));
}

QString UsbNumbers(const SerialPortDevice &port)
{
    if (!port.onUsb)
        return QStringLiteral("-");
    return QStringLiteral("%1:%2")
        .arg(port.vendor, 4, 16, QLatin1Char('0'))
        .arg(port.product, 4, 16, QLatin1Char('0'));
}

} // namespace

Targets ChooseTargets(const QList<SerialPortDevice> &ports, const QString &portOption, bool all)
{
    QList<SerialPortDevice> matching;
    for (const SerialPortDevice &port : ports)
        if (IsDeviceBridge(port))
            matching << port;

    Targets targets;
    if (!portOption.isEmpty()) {
        QString name = portOption;
        if (name.startsWith(QLatin1String("/dev/")))
            name = name.mid(5);
        for (const SerialPortDevice &port : matching)
            if (port.portName == name)
                targets.units << port;
        if (targets.units.isEmpty()) {
            Complain(Tr("no KOV Series 4 on %1 (%2).").arg(name, Found(matching, ports)));
            targets.status = ExitStatus::Link;
        }
        return targets;
    }
    if (matching.isEmpty()) {
        Complain(Tr("no KOV Series 4 found (%1). Plug it in and put it into program mode.")
                     .arg(Found(matching, ports)));
        targets.status = ExitStatus::Link;
        return targets;
    }
    if (matching.size() > 1 && !all) {
        Complain(Tr("%1 KOV Series 4 found: %2. Choose one with --port NAME, or act on each "
                    "with --all.")
                     .arg(matching.size())
                     .arg(Names(matching).join(QStringLiteral(", "))));
        targets.status = ExitStatus::Usage;
        return targets;
    }
    targets.units = matching;
    return targets;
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
                        port.description.isEmpty() ? QStringLiteral("-")
                                                   : PrintableText(port.description)};
        if (!matches)
            row << Tr("(not matching)");
        rows << row;
    }
    qsizetype nameWidth = 0;
    qsizetype numbersWidth = 0;
    qsizetype descriptionWidth = 0;
    for (const QStringList &row : rows) {
        nameWidth = qMax(nameWidth, row.at(0).size());
        numbersWidth = qMax(numbersWidth, row.at(1).size());
        descriptionWidth = qMax(descriptionWidth, row.at(2).size());
    }
    QStringList lines;
    for (const QStringList &row : rows) {
        QString line = row.at(0).leftJustified(nameWidth) + QStringLiteral("  ") +
                       row.at(1).leftJustified(numbersWidth) + QStringLiteral("  ");
        if (row.size() > 3)
            line += row.at(2).leftJustified(descriptionWidth) + QStringLiteral("  ") + row.at(3);
        else
            line += row.at(2);
        lines << line;
    }
    return lines;
}
