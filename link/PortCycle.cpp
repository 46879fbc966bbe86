/*
 * Runs one action between opening and closing the port, and separately retries an opening for a
 * limited time. The retry leaves an opened port open, so closing it falls to the caller.
 */
#include "link/PortCycle.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

#include <QElapsedTimer>
#include <QThread>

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

bool OpenWithin(TComPort &port, const OpenPatience &patience)
{
    QElapsedTimer clock;
    clock.start();
    const auto now = patience.now ? patience.now : [&clock] { return clock.elapsed(); };
    const qint64 first = now();
    for (bool told = false;; told = true) {
        if (port.Open())
            return true;
        if (port.OpenFailure() == PortOpenFailure::NoDescriptor)
            return false;
        const qint64 left = patience.waitMs - (now() - first);
        if (left <= 0 || (patience.stopped && patience.stopped()))
            return false;
        if (!told && patience.tryingAgain)
            patience.tryingAgain();
        // The last pause is cut to the time left, so a final try falls at the limit: 120 ms at
        // intervals of 50 pauses 50, 50 and 20 if the tries take no time. The minimum of 1 ms
        // keeps a zero interval from spinning.
        const int pause = int(qMin<qint64>(left, qMax(1, patience.intervalMs)));
        if (patience.pause)
            patience.pause(pause);
        else
            QThread::msleep(ulong(pause));
    }
}
