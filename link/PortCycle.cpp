#include "link/PortCycle.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

int CyclePort(TComPort &port, const std::function<int()> &exchanges)
{
    int error = LINK_NO_ERROR;
    if (!port.Open())
        error = LINK_PORT_NOT_OPENED;
    if (port.Connected()) {
        error = exchanges();
        port.Close();
    }
    return error;
}
