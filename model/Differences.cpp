/*
 * Compares memory images control by control and remembers the last image known for each unit.
 * ControlDiffers is the test of difference on which both DifferingControls and MarksAgainstUnit
 * build. UnitIdentity makes the key under which UnitReadings keeps an image and its unknown
 * memories; what Find and Unknown return fits the unit arguments of MarksAgainstUnit.
 */
#include "model/Differences.h"

#include "model/MemoryControls.h"

bool ControlDiffers(int control, const MemoryImage &one, const MemoryImage &other)
{
    const MemoryControlName &name = MainWindowMemoryControls().at(control).parsed;
    for (int memory = name.first; memory <= name.last; ++memory) {
        if (one[memory] != other[memory])
            return true;
    }
    return false;
}

QList<int> DifferingControls(const MemoryImage &one, const MemoryImage &other)
{
    QList<int> differing;
    for (int control = 0; control < MainWindowMemoryControls().size(); ++control)
        if (ControlDiffers(control, one, other))
            differing << control;
    return differing;
}

MemoryImage WithControlsTaken(const MemoryImage &image, const MemoryImage &source,
                              const QList<int> &controls)
{
    MemoryImage result = image;
    for (int control : controls) {
        // Indices outside the list are skipped here, whereas ControlDiffers needs a valid one.
        if (control < 0 || control >= MainWindowMemoryControls().size())
            continue;
        const MemoryControlName &name = MainWindowMemoryControls().at(control).parsed;
        for (int memory = name.first; memory <= name.last; ++memory)
            result[memory] = source[memory];
    }
    return result;
}

QString UnitIdentity(const QString &serialNumber, const QString &port)
{
    // Without a port there is no identity, even when a serial number is given. The prefixes below
    // keep a serial number "COM3" apart from a port "COM3".
    if (port.isEmpty())
        return QString();
    if (!serialNumber.isEmpty())
        return QStringLiteral("serial:") + serialNumber;
    return QStringLiteral("port:") + port;
}

void UnitReadings::Remember(const QString &unit, const MemoryImage &values,
                            const QList<int> &unknownMemories)
{
    if (unit.isEmpty())
        return;
    readings.insert(unit, values);
    // Both records are replaced together, so a full reading clears the memories that an earlier
    // one left unknown.
    if (unknownMemories.isEmpty())
        unknown.remove(unit);
    else
        unknown.insert(unit, unknownMemories);
}

QList<int> UnitReadings::Unknown(const QString &unit) const
{
    return unknown.value(unit);
}

const MemoryImage *UnitReadings::Find(const QString &unit) const
{
    const auto found = readings.constFind(unit);
    // The pointer leads into the hash, and a later Remember can invalidate it; use or copy the
    // image before then.
    return found == readings.constEnd() ? nullptr : &found.value();
}

QList<int> UnitMarkedControls(const MemoryImage &window, const MemoryImage *unit)
{
    return unit ? DifferingControls(window, *unit) : QList<int>();
}

UnitMarks MarksAgainstUnit(const MemoryImage &window, const MemoryImage *unit,
                           const QList<int> &unknownMemories)
{
    UnitMarks marks;
    if (!unit)
        return marks;
    for (int control = 0; control < MainWindowMemoryControls().size(); ++control) {
        const MemoryControlName &name = MainWindowMemoryControls().at(control).parsed;
        bool unknown = false;
        // One unknown memory is enough: if 43 is unknown, MemEdit042_043 counts as unknown even
        // when memory 42 differs.
        for (int memory : unknownMemories)
            unknown = unknown || (memory >= name.first && memory <= name.last);
        if (unknown)
            marks.unknown << control;
        else if (ControlDiffers(control, window, *unit))
            marks.differing << control;
    }
    return marks;
}
