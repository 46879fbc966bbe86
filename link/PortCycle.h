#pragma once

#include <functional>

class TComPort;

enum class PortCycleCursor { Unchanged, Busy };

// Every device action goes through one port cycle: open the port (a failure
// is error 1), run the action's exchanges while it is open (they give the
// LinkError), close it, restore the cursor, and only then report a non-zero
// error. No connection is held between cycles. Returns the error.
int RunPortCycle(TComPort &port, const std::function<int()> &exchanges,
                 PortCycleCursor cursor = PortCycleCursor::Unchanged);
