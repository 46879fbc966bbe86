#pragma once

#include "link/ComPort.h"

// Whoever changes the port's read time-out puts back the value it found:
// this sets it for a scope and restores it when the scope ends (or earlier,
// through Restore).
class ReadTimeoutScope
{
public:
    ReadTimeoutScope(TComPort &port, int milliseconds)
        : port(port), found(port.Timeouts.ReadTotalConstant)
    {
        Set(milliseconds);
    }
    ~ReadTimeoutScope() { Restore(); }
    ReadTimeoutScope(const ReadTimeoutScope &) = delete;
    ReadTimeoutScope &operator=(const ReadTimeoutScope &) = delete;

    void Set(int milliseconds) { port.Timeouts.ReadTotalConstant = milliseconds; }
    void Restore() { port.Timeouts.ReadTotalConstant = found; }

private:
    TComPort &port;
    const int found;
};
