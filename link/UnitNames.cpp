/*
 * Matches a typed name to positions in a list of units, and picks a file name for each unit.
 * UnitsNamed uses IsDevicePath to choose between comparing the resolved port and comparing the
 * unit's own fields. UnitFileNames uses IsPlainFileName to decide whether a serial number may
 * serve as a name. No state is kept between calls.
 */
#include "link/UnitNames.h"

#include <QHash>

namespace
{

const qsizetype PLAIN_FILE_NAME_LIMIT = 64;

bool IsPlainCharacter(QChar character)
{
    const char16_t code = character.unicode();
    return (code >= u'A' && code <= u'Z') || (code >= u'a' && code <= u'z') ||
           (code >= u'0' && code <= u'9') || code == u'.' || code == u'_' || code == u'+' ||
           code == u'-';
}

} // namespace

bool IsDevicePath(const QString &name)
{
    return name.contains(QLatin1Char('/'));
}

QList<qsizetype> UnitsNamed(const QList<SerialPortDevice> &units, const QString &name,
                            const QString &pathPort)
{
    QList<qsizetype> named;
    if (name.isEmpty())
        return named;
    for (qsizetype index = 0; index < units.size(); ++index) {
        const SerialPortDevice &unit = units.at(index);
        // A path is compared only with the port it leads to. Empty serial numbers and USB paths
        // are left out, and a unit that matches by two fields is still listed once.
        const bool matches =
            IsDevicePath(name) ? !pathPort.isEmpty() && unit.portName == pathPort
                               : unit.portName == name ||
                                     (!unit.serialNumber.isEmpty() && unit.serialNumber == name) ||
                                     (!unit.usbPath.isEmpty() && unit.usbPath == name);
        if (matches)
            named << index;
    }
    return named;
}

bool IsPlainFileName(const QString &text)
{
    if (text.isEmpty() || text.size() > PLAIN_FILE_NAME_LIMIT ||
        text.startsWith(QLatin1Char('.')) || text.startsWith(QLatin1Char('-')))
        return false;
    for (QChar character : text)
        if (!IsPlainCharacter(character))
            return false;
    return true;
}

QStringList UnitFileNames(const QList<SerialPortDevice> &units)
{
    // A serial number is used when no other unit's serial number or port name
    // reads the same; port names differ from one another already.
    QHash<QString, int> uses;
    for (const SerialPortDevice &unit : units) {
        ++uses[unit.portName.toLower()];
        // A serial number equal to its own port name was already counted on the line above;
        // counting it again would make the unit clash with itself.
        if (IsPlainFileName(unit.serialNumber) &&
            unit.serialNumber.toLower() != unit.portName.toLower())
            ++uses[unit.serialNumber.toLower()];
    }
    QStringList names;
    for (const SerialPortDevice &unit : units) {
        // Serial numbers "A1" and "a1" together count 2 under "a1", so both units fall back to
        // their port names.
        const bool bySerial =
            IsPlainFileName(unit.serialNumber) && uses.value(unit.serialNumber.toLower()) == 1;
        names << (bySerial ? unit.serialNumber : unit.portName);
    }
    return names;
}
