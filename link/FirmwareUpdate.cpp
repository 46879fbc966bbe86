/*
 * Drives the device from program mode through its bootloader to a finished image, one acknowledged
 * frame at a time. The error variable steers the sequence: Completed means no failure so far, and
 * each stage runs only while it holds, so the first failure skips to the closing steps. The read
 * time-out set for a stage also governs the input flushes made in it. Progress is reported through
 * a callback on the calling thread, and a separate function turns the outcome into the text shown.
 */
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
        // The time-out applies to each byte, so a device that keeps sending other bytes can
        // prolong the wait; the watch's TooManyBytes ends it.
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

BootloaderError QueryProduct(TComPort &port)
{
    if (!SendAndAwaitAck(port, ProductQueryFrame()))
        return BootloaderError::NotAcknowledged;
    QByteArray reply(PRODUCT_REPLY_LENGTH, '\0');
    // Cut to the bytes received, so a short or missing reply compares unequal and counts as
    // another product.
    reply.resize(port.Read(reply.data(), PRODUCT_REPLY_LENGTH));
    return reply == PRODUCT_REPLY ? BootloaderError::Completed : BootloaderError::OtherProduct;
}

// True when the device acknowledged the row.
bool SendRow(TComPort &port, QIODevice &image, int address)
{
    // Reads from the image's current position, so the caller must have placed it at the offset
    // that matches address.
    const QByteArray row = image.read(FIRMWARE_ROW_SIZE);
    return SendAndAwaitAck(port, RowFrame(address, row));
}

} // namespace

bool SendAndAwaitAck(TComPort &port, const QByteArray &frame)
{
    // A byte left over from an earlier exchange could otherwise be taken as the answer to this
    // frame.
    FlushInput(port);
    Send(port, frame);
    char reply = 0;
    return port.Read(&reply, 1) == 1 && reply == BOOTLOADER_ACK;
}

FirmwareRows RowsAtStep(int position, int maximum)
{
    FirmwareRows rows;
    // The first and last steps carry no row. With a maximum of 242 there are 240 rows: position 1
    // gives 0 sent, 2 gives 1, 241 gives 240, and 242 is held at 240.
    rows.total = qMax(0, maximum - 2);
    rows.sent = qBound(0, position - 1, rows.total);
    return rows;
}

BootloaderError RunFirmwareUpdate(TComPort &port, QIODevice &image, char revision,
                                  const FirmwareProgress &progress, bool *partlyWritten)
{
    if (partlyWritten)
        *partlyWritten = false;
    const qint64 size = image.size();
    if (!image.isOpen() || image.isSequential() || size < FIRMWARE_ROW_SIZE ||
        size > FIRMWARE_IMAGE_LIMIT)
        return BootloaderError::NotAcknowledged;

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
    BootloaderError error =
        AwaitBootloader(port) ? BootloaderError::Completed : BootloaderError::NotAcknowledged;

    if (error == BootloaderError::Completed) {
        timeout.Set(COMMAND_TIMEOUT);
        error = QueryProduct(port);
    }
    if (error == BootloaderError::Completed) {
        // Set before the command goes out, since a missing acknowledgement does not prove that the
        // device ignored it.
        if (partlyWritten)
            *partlyWritten = true;
        if (!SendAndAwaitAck(port, CommandBFrame()))
            error = BootloaderError::NotAcknowledged;
    }
    if (error == BootloaderError::Completed) {
        if (SendAndAwaitAck(port, CommandFFrame()))
            advance();
        else
            error = BootloaderError::NotAcknowledged;
    }

    // Every whole row from the second one on, in ascending order; the first
    // row goes last.
    if (error == BootloaderError::Completed) {
        timeout.Set(ROW_TIMEOUT);
        // For 15360 bytes the loop sends addresses 64 to 15296, 239 rows, and stops with nothing
        // left. A 100-byte image has 36 bytes after this seek, so only its first row is sent,
        // further down.
        image.seek(FIRMWARE_ROW_SIZE);
        for (int address = FIRMWARE_ROW_SIZE; error == BootloaderError::Completed;
             address += FIRMWARE_ROW_SIZE) {
            if (image.bytesAvailable() < FIRMWARE_ROW_SIZE)
                break;
            if (!SendRow(port, image, address))
                error = BootloaderError::NotAcknowledged;
            advance();
        }
    }
    if (error == BootloaderError::Completed) {
        image.seek(0);
        if (!SendRow(port, image, 0))
            error = BootloaderError::NotAcknowledged;
        advance();
    }
    if (error == BootloaderError::Completed) {
        if (SendAndAwaitAck(port, CommandEFrame(revision)))
            advance();
        else
            error = BootloaderError::NotAcknowledged;
    }

    timeout.Restore();
    Send(port, LeaveBootloaderFrame());
    if (error == BootloaderError::Completed)
        FlushInput(port);
    return error;
}

QString FirmwareUpdateFailedMessage(BootloaderError error, bool partlyWritten,
                                    const QString &serialNumber)
{
    const QString failed =
        QStringLiteral("Error updating ") + deviceFamilyName + QStringLiteral(".\r\n\r\n");
    switch (error) {
    case BootloaderError::NotAcknowledged:
        // Only this error needs the flag: RunFirmwareUpdate can give OtherProduct only before it
        // sets it.
        if (!partlyWritten)
            return failed + QStringLiteral("Try again.");
        // The name and the serial number are filled in by one call, so a percent sign and digit
        // inside either is not taken for a place marker.
        if (!serialNumber.isEmpty())
            return failed + QCoreApplication::translate(
                                "FirmwareUpdate",
                                "The %1 with serial number %2 may now hold part of the new "
                                "firmware. Put it back into program mode and update it again.")
                                .arg(deviceFamilyName, serialNumber);
        return failed + QCoreApplication::translate(
                            "FirmwareUpdate",
                            "The %1 may now hold part of the new firmware. Put it back into "
                            "program mode and update it again.")
                            .arg(deviceFamilyName);
    case BootloaderError::OtherProduct:
        return failed + QCoreApplication::translate(
                            "FirmwareUpdate",
                            "Its bootloader did not answer as a %1's. Nothing was written.")
                            .arg(deviceFamilyName);
    case BootloaderError::Completed:
        break;
    }
    return QString();
}
