#include "link/PortCycle.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

LinkError CyclePort(TComPort &port, const std::function<LinkError()> &exchanges)
{
    LinkError error = LinkError::None;
    if (!port.Open())
        error = LinkError::PortNotOpened;
    if (port.Connected()) {
        error = exchanges();
        port.Close();
    }
    return error;
}
