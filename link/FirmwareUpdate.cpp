#include "link/FirmwareUpdate.h"

#include "link/BootloaderProtocol.h"
#include "link/ComPort.h"
#include "link/Exchanges.h"
#include "link/ReadTimeout.h"
#include "model/DeviceFamily.h"

#include <QCoreApplication>
#include <QIODevice>

namespace
{

void Send(TComPort &port, const QByteArray &frame)
{
    port.Write(frame.constData(), int(frame.size()));
}

// Reads byte by byte, each read allowed the current time-out, until "BL".
bool AwaitBootloader(TComPort &port)
{
    BootloaderSignWatch watch;
    for (;;) {
        char byte = 0;
        if (port.Read(&byte, 1) != 1)
            return false;
        switch (watch.Take(byte)) {
        case BootloaderSignWatch::Found:
            return true;
        case BootloaderSignWatch::TooManyBytes:
            return false;
        case BootloaderSignWatch::Waiting:
            break;
        }
    }
}

int QueryProduct(TComPort &port)
{
    if (!SendAndAwaitAck(port, ProductQueryFrame()))
        return BOOTLOADER_NOT_ACKNOWLEDGED;
    QByteArray reply(PRODUCT_REPLY_LENGTH, '\0');
    reply.resize(port.Read(reply.data(), PRODUCT_REPLY_LENGTH));
    return reply == PRODUCT_REPLY ? BOOTLOADER_COMPLETED : BOOTLOADER_OTHER_PRODUCT;
}

int SendRow(TComPort &port, QIODevice &image, int address)
{
    const QByteArray row = image.read(FIRMWARE_ROW_SIZE);
    return SendAndAwaitAck(port, RowFrame(address, row)) ? BOOTLOADER_COMPLETED
                                                         : BOOTLOADER_NOT_ACKNOWLEDGED;
}

} // namespace

bool SendAndAwaitAck(TComPort &port, const QByteArray &frame)
{
    FlushInput(port);
    Send(port, frame);
    char reply = 0;
    return port.Read(&reply, 1) == 1 && reply == BOOTLOADER_ACK;
}

int RunFirmwareUpdate(TComPort &port, QIODevice &image, char revision,
                      const FirmwareProgress &progress, bool *partlyWritten)
{
    if (partlyWritten)
        *partlyWritten = false;
    const qint64 size = image.size();
    if (!image.isOpen() || image.isSequential() || size < FIRMWARE_ROW_SIZE ||
        size > FIRMWARE_IMAGE_LIMIT)
        return BOOTLOADER_NOT_ACKNOWLEDGED;

    const int maximum = FirmwareUpdateSteps(size);
    int position = 0;
    auto advance = [&] {
        ++position;
        if (progress)
            progress(position, maximum);
    };
    if (progress)
        progress(position, maximum);

    ReadTimeoutScope timeout(port, port.Timeouts.ReadTotalConstant);
    FlushInput(port);
    timeout.Set(BOOTLOADER_SIGN_TIMEOUT);
    Send(port, EnterBootloaderFrame());
    int error = AwaitBootloader(port) ? BOOTLOADER_COMPLETED : BOOTLOADER_NOT_ACKNOWLEDGED;

    if (error == BOOTLOADER_COMPLETED) {
        timeout.Set(COMMAND_TIMEOUT);
        error = QueryProduct(port);
    }
    if (error == BOOTLOADER_COMPLETED) {
        if (partlyWritten)
            *partlyWritten = true;
        if (!SendAndAwaitAck(port, CommandBFrame()))
            error = BOOTLOADER_NOT_ACKNOWLEDGED;
    }
    if (error == BOOTLOADER_COMPLETED) {
        if (SendAndAwaitAck(port, CommandFFrame()))
            advance();
        else
            error = BOOTLOADER_NOT_ACKNOWLEDGED;
    }

    // Every whole row from the second one on, in ascending order; the first
    // row goes last.
    if (error == BOOTLOADER_COMPLETED) {
        timeout.Set(ROW_TIMEOUT);
        image.seek(FIRMWARE_ROW_SIZE);
        for (int address = FIRMWARE_ROW_SIZE; error == BOOTLOADER_COMPLETED;
             address += FIRMWARE_ROW_SIZE) {
            if (image.bytesAvailable() < FIRMWARE_ROW_SIZE)
                break;
            error = SendRow(port, image, address);
            advance();
        }
    }
    if (error == BOOTLOADER_COMPLETED) {
        image.seek(0);
        error = SendRow(port, image, 0);
        advance();
    }
    if (error == BOOTLOADER_COMPLETED) {
        if (SendAndAwaitAck(port, CommandEFrame(revision)))
            advance();
        else
            error = BOOTLOADER_NOT_ACKNOWLEDGED;
    }

    timeout.Restore();
    Send(port, LeaveBootloaderFrame());
    if (error == BOOTLOADER_COMPLETED)
        FlushInput(port);
    return error;
}

QString FirmwareUpdateFailedMessage(int error, bool partlyWritten)
{
    const QString failed =
        QStringLiteral("Error updating ") + deviceFamilyName + QStringLiteral(".\r\n\r\n");
    switch (error) {
    case BOOTLOADER_NOT_ACKNOWLEDGED:
        if (!partlyWritten)
            return failed + QStringLiteral("Try again.");
        return failed + QCoreApplication::translate(
                            "FirmwareUpdate",
                            "The %1 may now hold part of the new firmware. Put it back into "
                            "program mode and update it again.")
                            .arg(deviceFamilyName);
    case BOOTLOADER_OTHER_PRODUCT:
        return failed + QCoreApplication::translate(
                            "FirmwareUpdate",
                            "Its bootloader did not answer as a %1's. Nothing was written.")
                            .arg(deviceFamilyName);
    default:
        return QString();
    }
}
