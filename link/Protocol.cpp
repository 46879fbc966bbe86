/*
 * Builds the request frames and judges the reply bytes, without any input or output of its own.
 * Numbers go out as fixed-width ASCII digits, while a memory's value comes back as one raw byte.
 * The checks that index into a reply test its length first, and they fill their output only on
 * success.
 */
#include "link/Protocol.h"

#include "link/FactoryReset.h"
#include "link/LinkError.h"

namespace
{

constexpr char CR = '\r';

void AppendThreeDigits(QByteArray &frame, int number)
{
    Q_ASSERT(number >= 0 && number <= 999);
    // 42 becomes "042". The caller must keep the range, since release builds drop the assertion
    // and 1000 would start with ':' instead of a digit.
    frame.append(char('0' + number / 100));
    frame.append(char('0' + number / 10 % 10));
    frame.append(char('0' + number % 10));
}

QByteArray WriteFrame(int memoryField, int valueField)
{
    QByteArray frame("*");
    AppendThreeDigits(frame, memoryField);
    AppendThreeDigits(frame, valueField);
    frame.append(CR);
    return frame;
}

} // namespace

QByteArray MemoryReadRequest(int memory)
{
    QByteArray frame("?");
    AppendThreeDigits(frame, memory);
    return frame;
}

QByteArray MemoryWriteRequest(int memory, std::uint8_t value)
{
    return WriteFrame(memory, value);
}

QByteArray IdentifyRequest()
{
    return QByteArrayLiteral("R");
}

QByteArray FactoryResetRequest()
{
    return WriteFrame(FACTORY_RESET_MEMORY_FIELD, FACTORY_RESET_VALUE_FIELD);
}

LinkError CheckMemoryReadReply(const QByteArray &reply, std::uint8_t *value)
{
    // The value byte may be anything, even CR, so only the length and the second byte can show a
    // bad reply.
    if (reply.size() != MEMORY_READ_REPLY_LENGTH || reply[1] != CR)
        return LinkError::ReplyFailed;
    if (value)
        *value = static_cast<std::uint8_t>(reply[0]);
    return LinkError::None;
}

LinkError CheckOkReply(const QByteArray &reply)
{
    return reply == QByteArrayLiteral("OK\r") ? LinkError::None : LinkError::ReplyFailed;
}

bool IsRevisionLetter(char byte)
{
    return byte >= 'a' && byte <= 'z';
}

LinkError CheckIdentifyReply(const QByteArray &reply, DeviceIdentity *identity)
{
    if (reply.size() != IDENTIFY_REPLY_LENGTH)
        return LinkError::ReplyFailed;
    if (!reply.startsWith("KOVs") || !IsRevisionLetter(reply[5]) || reply[6] != CR)
        return LinkError::NotIdentified;
    if (reply[4] != SUPPORTED_SERIES)
        return LinkError::OtherSeries;
    if (identity)
        *identity = {reply[4], reply[5]};
    return LinkError::None;
}
