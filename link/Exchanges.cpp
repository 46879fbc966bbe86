#include "link/Exchanges.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

#include <QDeadlineTimer>

namespace
{

// Writes the request and reads up to replyLength bytes into reply.
int Exchange(TComPort &port, const QByteArray &request, int replyLength, QByteArray *reply)
{
    if (port.Write(request.constData(), int(request.size())) < request.size())
        return LINK_REQUEST_NOT_SENT;
    reply->resize(replyLength);
    reply->resize(port.Read(reply->data(), replyLength));
    return LINK_NO_ERROR;
}

} // namespace

int FlushInput(TComPort &port)
{
    // Whatever has arrived is discarded at once, so that the port object's
    // buffer never holds more than one pass brought.
    const QDeadlineTimer deadline(qMax(1000, 10 * port.Timeouts.ReadTotalConstant));
    char discarded[4096];
    for (int waiting = port.InputCount(); waiting > 0; waiting = port.InputCount()) {
        if (deadline.hasExpired())
            return LINK_REPLY_FAILED;
        while (waiting > 0) {
            const int taken = port.Read(discarded, qMin(waiting, int(sizeof discarded)));
            if (taken <= 0)
                break;
            waiting -= taken;
        }
    }
    return LINK_NO_ERROR;
}

int ReadMemory(TComPort &port, int memory, std::uint8_t *value)
{
    QByteArray reply;
    const int error = Exchange(port, MemoryReadRequest(memory), MEMORY_READ_REPLY_LENGTH, &reply);
    return error ? error : CheckMemoryReadReply(reply, value);
}

int WriteMemory(TComPort &port, int memory, std::uint8_t value)
{
    QByteArray reply;
    const int error = Exchange(port, MemoryWriteRequest(memory, value), OK_REPLY_LENGTH, &reply);
    return error ? error : CheckOkReply(reply);
}

int Identify(TComPort &port, DeviceIdentity *identity)
{
    QByteArray reply;
    const int error = Exchange(port, IdentifyRequest(), IDENTIFY_REPLY_LENGTH, &reply);
    return error ? error : CheckIdentifyReply(reply, identity);
}

int FactoryReset(TComPort &port)
{
    QByteArray reply;
    const int error = Exchange(port, FactoryResetRequest(), OK_REPLY_LENGTH, &reply);
    return error ? error : CheckOkReply(reply);
}

Identification IdentifyDevice(TComPort &port)
{
    Identification result;
    result.error = FlushInput(port);
    if (result.error == LINK_NO_ERROR)
        result.error = ReadMemory(port, 0, nullptr);
    if (result.error == LINK_NO_ERROR)
        result.error = Identify(port, &result.identity);
    return result;
}
