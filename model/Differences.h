#pragma once

// Which of the window's memory controls hold another value in one memory
// image than in another: the window marks them against the unit and against
// the factory defaults, and Compare lists them. Plain rules on images; the
// controls are those of MainWindowMemoryControls(), named by their index.

#include "model/MemoryMap.h"

#include <QHash>
#include <QList>
#include <QString>

// The indices (into MainWindowMemoryControls(), ascending) of the controls
// of which any memory holds another value in one image than in the other.
// Memories that no control shows do not count.
QList<int> DifferingControls(const MemoryImage &one, const MemoryImage &other);

// True when the control (an index into MainWindowMemoryControls()) differs
// between the images, as DifferingControls counts it.
bool ControlDiffers(int control, const MemoryImage &one, const MemoryImage &other);

// The image with the memories of the chosen controls taken from source; every
// other memory as it was.
MemoryImage WithControlsTaken(const MemoryImage &image, const MemoryImage &source,
                              const QList<int> &controls);

// A unit is known by its USB serial number; one without a serial number by
// the port it is on. Empty for no port.
QString UnitIdentity(const QString &serialNumber, const QString &port);

// What this run last read from or wrote to each unit, by its UnitIdentity.
// The marks against the unit are against the values of the unit on the
// chosen port, never another's.
class UnitReadings
{
public:
    // values as the unit holds them, but for the memories unknown, which an
    // action may have changed to values not known (a Send that stopped
    // part-way, a Reset not confirmed).
    void Remember(const QString &unit, const MemoryImage &values,
                  const QList<int> &unknown = QList<int>());
    // The unit's values as last read or written; null when it was not read
    // or written in this run (or unit is empty).
    const MemoryImage *Find(const QString &unit) const;
    // The memories of the unit whose values are not known, ascending.
    QList<int> Unknown(const QString &unit) const;

private:
    QHash<QString, MemoryImage> readings;
    QHash<QString, QList<int>> unknown;
};

// The controls marked against the unit: those that differ from its values;
// none when its values are not known.
QList<int> UnitMarkedControls(const MemoryImage &window, const MemoryImage *unit);

// The marks against the unit: the controls that differ from its known
// values, and those with a memory whose value on the unit is not known
// (never also among the differing); none when nothing is known of it.
struct UnitMarks {
    QList<int> differing;
    QList<int> unknown;
};
UnitMarks MarksAgainstUnit(const MemoryImage &window, const MemoryImage *unit,
                           const QList<int> &unknownMemories);
