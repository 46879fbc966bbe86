#pragma once

// Moving the configuration between an image and the device: one memory a
// request, in ascending memory order, only the memories the device's
// firmware revision supports, stopping at the first failed exchange.

#include "link/LinkError.h"
#include "model/MemoryMap.h"

#include <QList>
#include <QString>

#include <functional>

class TComPort;

// Told after each memory transferred: how many are done of how many.
using TransferProgress = std::function<void(int done, int total)>;

// Lets the caller end a transfer between two memories: requested (when set)
// is asked before each memory, and once it answers true the transfer
// returns at once with no error and stopped set. done and total tell how far
// it got, also after a failed exchange: done memories were read, or written
// and acknowledged, in ascending order; the next one was in flight.
struct TransferStop {
    std::function<bool()> requested;
    bool stopped = false;
    int done = 0;
    int total = 0;
};

// The number of memories a transfer moves for the revision.
int TransferredMemoryCount(char revision);

// Reads every supported memory into its byte of image; the other bytes keep
// their values, and so do those after a failure or a stop. Returns a
// LinkError.
LinkError ReadSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                const TransferProgress &progress = {},
                                TransferStop *stop = nullptr);

// Writes every supported memory from image, first adjusting, memory by
// memory, the values that firmware of the revision cannot take. adjusted
// receives each adjusted memory once for every adjustment made to it, in
// memory order. Returns a LinkError; image then holds the adjustments made
// up to the failure (or the stop).
LinkError WriteSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                 QList<int> *adjusted, const TransferProgress &progress = {},
                                 TransferStop *stop = nullptr);

// What the user is told after a write of the settings failed part-way: the
// device may hold part of the new settings, and sending them again mends it.
// Names the unit by its serial number when it has one.
QString PartlySentMessage(const QString &serialNumber = QString());

// Memory numbers as three digits, joined by ", ": "003, 013".
QString FormatMemoryList(const QList<int> &memories);

// What the user is told of the adjusted memories: "The values chosen for
// these memories "003, 013", were not compatible with the firmware version of
// the attached KOV Series 4." and, after an empty line, "The values for these
// memories have been adjusted."; for one memory, "The value chosen for memory
// "003" was not compatible ..." and "The value for this memory has been
// adjusted.".
QString AdjustedMemoriesMessage(const QList<int> &memories);
