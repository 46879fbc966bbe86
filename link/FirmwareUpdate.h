#pragma once

// Loads a firmware image into the device through its bootloader: switch
// from program mode into the bootloader, check the product, send the image
// in 64-byte rows (the first row last), and leave the bootloader again.

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class TComPort;

// The outcome of an update.
enum class BootloaderError : int {
    Completed = 0,
    NotAcknowledged = 1, // no "BL", or a command or row not acknowledged
    OtherProduct = 2,    // the product query was not answered with "KOV\r"
};

// The number of the outcome as it is shown ("update error 1").
constexpr int BootloaderErrorCode(BootloaderError error)
{
    return static_cast<int>(error);
}

// Told the position of the update's progress (0 up to maximum) at the start
// and after every step. The update gives way to other work only here.
using FirmwareProgress = std::function<void(int position, int maximum)>;

// The rows of the image sent at a position of the progress, and how many
// there are: the steps are "!F", every row, then "!E".
struct FirmwareRows {
    int sent = 0;
    int total = 0;
};
FirmwareRows RowsAtStep(int position, int maximum);

// Flushes the input, writes the frame (the write count is not examined) and
// reads one byte: true when it is the acknowledgement.
bool SendAndAwaitAck(TComPort &port, const QByteArray &frame);

// Sends the image, stamped with the given firmware revision, to the device
// in program mode on the open port. The image must be open, seekable and
// hold 64 to 65536 bytes; a last part shorter than a row is not sent. The
// read time-out is changed while it runs and is back at its former value
// when it returns. "!X" ends every update that reached the port, whatever
// its outcome. An image of an unusable size is refused with
// BootloaderError::NotAcknowledged before anything is sent. partlyWritten, when
// given, tells whether the update got as far as the bootloader's commands
// that change the device (from "!B" on): a failure after that may leave the
// device with part of the image.
BootloaderError RunFirmwareUpdate(TComPort &port, QIODevice &image, char revision,
                                  const FirmwareProgress &progress = {},
                                  bool *partlyWritten = nullptr);

// What the user is told when an update failed: "Error updating KOV." and,
// after an empty line, for BootloaderError::NotAcknowledged "Try again." when
// nothing was written, else that the device may hold part of the image and
// must be updated again; for BootloaderError::OtherProduct that nothing was
// written. Empty for BootloaderError::Completed.
// A unit partly written is named by its USB serial number when it has one.
QString FirmwareUpdateFailedMessage(BootloaderError error, bool partlyWritten,
                                    const QString &serialNumber = QString());
