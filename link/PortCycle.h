#pragma once

#include "link/LinkError.h"

#include <QtGlobal>

#include <functional>

class TComPort;

// Every device action goes through one port cycle: open the port (a failure
// is error 1), run the action's exchanges while it is open (they give the
// LinkError), and close it again. No connection is held between cycles.
// Returns the error; telling the user is the caller's.
LinkError CyclePort(TComPort &port, const std::function<LinkError()> &exchanges);

// How long to keep trying to open a port that does not open at once: a port
// that has just appeared may not be usable yet (its device node a moment
// late, its permissions not yet applied).
struct OpenPatience {
    int waitMs = 0;      // 0: one try only
    int intervalMs = 50; // between tries
    // The clock in milliseconds, and the pause between tries; empty: the
    // system's monotonic clock and a sleep of the calling thread.
    std::function<qint64()> now = {};
    std::function<void(int ms)> pause = {};
    // Asked before each pause: true ends the trying at once.
    std::function<bool()> stopped = {};
    // Called once, when the first try has failed and the trying goes on.
    std::function<void()> tryingAgain = {};
};

// Opens the port, and while it does not open tries again every intervalMs
// until waitMs have passed since the first try. A lack of free descriptors
// (PortOpenFailure::NoDescriptor) is not waited out. Returns whether the
// port is open; when not, port.OpenFailure() tells why the last try failed.
bool OpenWithin(TComPort &port, const OpenPatience &patience);
