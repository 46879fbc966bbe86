#pragma once

// What the tests count, taken from the settings' entries rather than
// written into each test.

#include "model/MemoryControls.h"
#include "model/MemoryMap.h"

#include <QList>

#include <algorithm>

// Every memory that Get and Send move for the first revision, ascending: the
// memories of the memory controls, and 030 to 032, which have no control and
// whose values live only in the images.
inline QList<int> TransferredMemories()
{
    QList<int> memories = {30, 31, 32};
    for (const MemoryControl &control : MainWindowMemoryControls())
        for (int memory = control.parsed.first; memory <= control.parsed.last; ++memory)
            memories << memory;
    std::sort(memories.begin(), memories.end());
    return memories;
}

inline int MemoryControlCount()
{
    return int(MainWindowMemoryControls().size());
}

// How many memories Get reads and Send writes on firmware of the revision:
// those the memory map has for it.
inline int TransferredMemoryCount(char revision)
{
    int count = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        count += Supported(memory, revision) ? 1 : 0;
    return count;
}
