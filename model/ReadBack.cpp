/*
 * Compares the image read back with the expected one, memory by memory; memories the revision
 * lacks are passed over, whatever they hold.
 */
#include "model/ReadBack.h"

QList<ReadBackDifference> ReadBackDifferences(const MemoryImage &file, const MemoryImage &sent,
                                              const MemoryImage &readBack, char revision,
                                              bool allowAdjusted)
{
    const MemoryImage &expected = allowAdjusted ? sent : file;
    QList<ReadBackDifference> differences;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        if (!Supported(memory, revision) || readBack[memory] == expected[memory])
            continue;
        // With allowAdjusted the last field is always false, since a value equal to sent was
        // skipped above. Otherwise file 9, sent 5 and read back 5 give true.
        differences << ReadBackDifference{memory,           expected[memory],
                                          file[memory],     sent[memory],
                                          readBack[memory], readBack[memory] == sent[memory]};
    }
    return differences;
}
