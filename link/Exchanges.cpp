#include "link/Exchanges.h"

#include "link/ComPort.h"
#include "link/LinkError.h"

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

void FlushInput(TComPort &port)
{
    char byte;
    while (port.InputCount() > 0)
        port.Read(&byte, 1);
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
    FlushInput(port);
    result.error = ReadMemory(port, 0, nullptr);
    if (result.error == LINK_NO_ERROR)
        result.error = Identify(port, &result.identity);
    return result;
}
