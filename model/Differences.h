#pragma once

// Which of the window's memory controls hold another value in one memory
// image than in another: the window marks them against the unit and against
// the factory defaults, and Compare lists them. Plain rules on images; the
// controls are those of MainWindowMemoryControls(), named by their index.

#include "model/MemoryMap.h"

#include <QList>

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
