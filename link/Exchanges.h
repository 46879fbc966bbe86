#pragma once

// The request-reply exchanges of program mode, each giving a LinkError
// code: write the request (a short write gives 2 and nothing is read), read
// exactly the reply's length, check it.

#include "link/Protocol.h"

#include <cstdint>

class TComPort;

// Discards whatever is waiting in the input queue, until the line falls
// silent. A line that keeps bringing bytes for ten read time-outs (at least a
// second) gives LINK_REPLY_FAILED; 0 otherwise.
int FlushInput(TComPort &port);

int ReadMemory(TComPort &port, int memory, std::uint8_t *value);
int WriteMemory(TComPort &port, int memory, std::uint8_t value);
int Identify(TComPort &port, DeviceIdentity *identity);
int FactoryReset(TComPort &port);

// The sequence that starts every device action: flush, read memory 0 (its
// value is not used), identify. Nothing is sent when the flush fails.
struct Identification {
    int error = 0;
    DeviceIdentity identity; // valid when error is 0
};
Identification IdentifyDevice(TComPort &port);
