/*
 * Builds the bootloader's frames as byte arrays and recognises its sign in the incoming bytes.
 * Frames with a checksum get it last, through WithChecksum, because it covers every byte before
 * it.
 */
#include "link/BootloaderProtocol.h"

const QByteArray PRODUCT_REPLY = QByteArrayLiteral("KOV\r");

namespace
{

QByteArray WithChecksum(QByteArray frame)
{
    frame.append(char(FrameChecksum(frame)));
    return frame;
}

} // namespace

std::uint8_t FrameChecksum(const QByteArray &bytesBefore)
{
    unsigned sum = 0;
    for (char byte : bytesBefore)
        sum += static_cast<std::uint8_t>(byte);
    // For "!F", 00 00 the sum is 21 + 46 = 67 hexadecimal, so the checksum is 99 and the total
    // 100, which is 0 in a byte.
    return static_cast<std::uint8_t>(0u - sum);
}

QByteArray EnterBootloaderFrame()
{
    // The length is given because the zero bytes would otherwise end the string early.
    return QByteArray("BOOTLOAD\r\0\0\0\0\0", 14);
}

QByteArray ProductQueryFrame()
{
    return QByteArrayLiteral("?p");
}

QByteArray CommandBFrame()
{
    return QByteArrayLiteral("!B");
}

QByteArray CommandFFrame()
{
    return WithChecksum(QByteArray("!F\0\0", 4));
}

QByteArray RowFrame(int address, const QByteArray &row)
{
    Q_ASSERT(address >= 0 && address < FIRMWARE_IMAGE_LIMIT && row.size() == FIRMWARE_ROW_SIZE);
    QByteArray frame("!R");
    frame.reserve(4 + FIRMWARE_ROW_SIZE + 1);
    frame.append(char(address >> 8 & 0xFF));
    frame.append(char(address & 0xFF));
    frame.append(row);
    return WithChecksum(frame);
}

QByteArray CommandEFrame(char revision)
{
    QByteArray frame("!E\xFE");
    frame.append(revision);
    return WithChecksum(frame);
}

QByteArray LeaveBootloaderFrame()
{
    return QByteArrayLiteral("!X");
}

int FirmwareUpdateSteps(qint64 imageSize)
{
    return int(imageSize / FIRMWARE_ROW_SIZE) + 2;
}

BootloaderSignWatch::State BootloaderSignWatch::Take(char byte)
{
    ++received;
    // Tested before the limit, so an "L" that completes the sign as the last permitted byte still
    // counts as Found.
    const bool found = previous == 'B' && byte == 'L';
    previous = byte;
    if (found)
        return Found;
    return received >= BOOTLOADER_SIGN_LIMIT ? TooManyBytes : Waiting;
}
