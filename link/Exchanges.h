#pragma once

// The request-reply exchanges of program mode, each giving a LinkError
// code: write the request (a short write gives 2 and nothing is read), read
// exactly the reply's length, check it.

#include "link/LinkError.h"
#include "link/Protocol.h"

#include <cstdint>

class TComPort;

// Discards whatever is waiting in the input queue, until the line falls
// silent. A line that keeps bringing bytes for ten read time-outs (at least a
// second) gives LinkError::ReplyFailed.
LinkError FlushInput(TComPort &port);

LinkError ReadMemory(TComPort &port, int memory, std::uint8_t *value);
LinkError WriteMemory(TComPort &port, int memory, std::uint8_t value);
LinkError Identify(TComPort &port, DeviceIdentity *identity);
LinkError FactoryReset(TComPort &port);

// The sequence that starts every device action: flush, read memory 0 (its
// value is not used), identify. Nothing is sent when the flush fails.
struct Identification {
    LinkError error = LinkError::None;
    DeviceIdentity identity; // valid when there is no error
};
Identification IdentifyDevice(TComPort &port);
