#include "link/PortCycle.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

#include <QApplication>

int RunPortCycle(TComPort &port, const std::function<int()> &exchanges, PortCycleCursor cursor)
{
    int error = LINK_NO_ERROR;
    if (!port.Open())
        error = LINK_PORT_NOT_OPENED;
    if (port.Connected()) {
        const bool busy = cursor == PortCycleCursor::Busy;
        if (busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        error = exchanges();
        port.Close();
        if (busy)
            QApplication::restoreOverrideCursor();
    }
    if (error != LINK_NO_ERROR)
        ReportLinkError(error, port);
    return error;
}
