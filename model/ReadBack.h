#pragma once

// What a unit read back after a Send is to hold: the file's values, or, when
// values adjusted for older firmware are taken, the values sent.

#include "model/MemoryMap.h"

#include <QList>

// A memory that read back another value than the unit was to hold.
struct ReadBackDifference {
    int memory = 0;
    int expected = 0; // what the unit was to hold: the file's value or the value sent
    int file = 0;     // the file's value
    int sent = 0;     // the value written, adjusted for older firmware where needed
    int unit = 0;     // the value read back
    // The unit holds the value sent, which was adjusted from the file's.
    bool heldAdjusted = false;
};

// Every memory that firmware of the revision has and that read back another
// value than expected, ascending. With allowAdjusted the unit is to hold
// the values sent; otherwise the file's, and a memory that holds a value
// adjusted from the file's differs (heldAdjusted).
QList<ReadBackDifference> ReadBackDifferences(const MemoryImage &file, const MemoryImage &sent,
                                              const MemoryImage &readBack, char revision,
                                              bool allowAdjusted);
