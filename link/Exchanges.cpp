/*
 * Turns each program-mode request into one blocking write, one bounded read and one check of the
 * reply. Transport and content are judged apart: the shared helper reports only a request that was
 * not written in full, and the reply checkers decide whether what came back is complete and well
 * formed. The port must already be open, and none of these calls opens or closes it.
 */
#include "link/Exchanges.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

#include <QDeadlineTimer>

namespace
{

// Writes the request and reads up to replyLength bytes into reply.
LinkError Exchange(TComPort &port, const QByteArray &request, int replyLength, QByteArray *reply)
{
    if (port.Write(request.constData(), int(request.size())) < request.size())
        return LinkError::RequestNotSent;
    // The buffer is grown to the full length first so that Read has room, then cut to what
    // arrived. A short or empty reply still gives None here, so the caller's check has to catch
    // it.
    reply->resize(replyLength);
    reply->resize(port.Read(reply->data(), replyLength));
    return LinkError::None;
}

} // namespace

LinkError FlushInput(TComPort &port)
{
    // Whatever has arrived is discarded at once, so that the port object's
    // buffer never holds more than one pass brought.
    const QDeadlineTimer deadline(qMax(1000, 10 * port.Timeouts.ReadTotalConstant));
    char discarded[4096];
    for (int waiting = port.InputCount(); waiting > 0; waiting = port.InputCount()) {
        if (deadline.hasExpired())
            return LinkError::ReplyFailed;
        while (waiting > 0) {
            // Asking for no more than is already waiting lets Read return without sitting out its
            // time-out. With 5000 bytes waiting, the reads ask for 4096 and then 904.
            const int taken = port.Read(discarded, qMin(waiting, int(sizeof discarded)));
            if (taken <= 0)
                break;
            waiting -= taken;
        }
    }
    return LinkError::None;
}

LinkError ReadMemory(TComPort &port, int memory, std::uint8_t *value)
{
    QByteArray reply;
    const LinkError error =
        Exchange(port, MemoryReadRequest(memory), MEMORY_READ_REPLY_LENGTH, &reply);
    return error != LinkError::None ? error : CheckMemoryReadReply(reply, value);
}

LinkError WriteMemory(TComPort &port, int memory, std::uint8_t value)
{
    QByteArray reply;
    const LinkError error =
        Exchange(port, MemoryWriteRequest(memory, value), OK_REPLY_LENGTH, &reply);
    return error != LinkError::None ? error : CheckOkReply(reply);
}

LinkError Identify(TComPort &port, DeviceIdentity *identity)
{
    QByteArray reply;
    const LinkError error = Exchange(port, IdentifyRequest(), IDENTIFY_REPLY_LENGTH, &reply);
    return error != LinkError::None ? error : CheckIdentifyReply(reply, identity);
}

LinkError FactoryReset(TComPort &port)
{
    QByteArray reply;
    const LinkError error = Exchange(port, FactoryResetRequest(), OK_REPLY_LENGTH, &reply);
    return error != LinkError::None ? error : CheckOkReply(reply);
}

Identification IdentifyDevice(TComPort &port)
{
    Identification result;
    result.error = FlushInput(port);
    if (result.error == LinkError::None)
        result.error = ReadMemory(port, 0, nullptr);
    if (result.error == LinkError::None)
        result.error = Identify(port, &result.identity);
    return result;
}
