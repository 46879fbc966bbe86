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
        if (control < 0 || control >= MainWindowMemoryControls().size())
            continue;
        const MemoryControlName &name = MainWindowMemoryControls().at(control).parsed;
        for (int memory = name.first; memory <= name.last; ++memory)
            result[memory] = source[memory];
    }
    return result;
}
