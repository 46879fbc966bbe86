#pragma once

// The device bootloader's command set: the frames the firmware update sends
// and the rules for the bootloader's replies. Plain functions on bytes; the
// update that sends them is in FirmwareUpdate.h.

#include <QByteArray>

#include <cstdint>

constexpr char BOOTLOADER_ACK = 0x06;
constexpr int FIRMWARE_ROW_SIZE = 64;
// The row address is 16 bits wide.
constexpr qint64 FIRMWARE_IMAGE_LIMIT = 65536;
// What the product query is answered with, after its acknowledgement.
constexpr int PRODUCT_REPLY_LENGTH = 4;
extern const QByteArray PRODUCT_REPLY; // "KOV\r"

// Read time-outs of the bootloader's replies, in milliseconds.
constexpr int BOOTLOADER_SIGN_TIMEOUT = 600; // each byte before "BL"
constexpr int COMMAND_TIMEOUT = 200;         // product query, B, F
constexpr int ROW_TIMEOUT = 600;             // rows and E

// A bootloader announces itself with a byte or two of start-up noise at most
// before "BL"; a device that keeps sending other bytes is not one.
constexpr int BOOTLOADER_SIGN_LIMIT = 1024;

// The byte that makes the sum of all bytes of a frame 0 modulo 256.
std::uint8_t FrameChecksum(const QByteArray &bytesBefore);

// "BOOTLOAD\r" and five zero bytes (14).
QByteArray EnterBootloaderFrame();
// "?p" (2).
QByteArray ProductQueryFrame();
// "!B" (2).
QByteArray CommandBFrame();
// "!F", 00 00, checksum (5).
QByteArray CommandFFrame();
// "!R", the row's byte offset in the image as 16 bits big-endian, its 64
// bytes, checksum (69).
QByteArray RowFrame(int address, const QByteArray &row);
// "!E", FE, the revision letter of the firmware sent, checksum (5).
QByteArray CommandEFrame(char revision);
// "!X" (2): leave the bootloader; nothing is answered.
QByteArray LeaveBootloaderFrame();

// Progress steps of an update of an image of this size: F, every whole row
// and E. 242 for 15360 bytes.
int FirmwareUpdateSteps(qint64 imageSize);

// Watches the bytes that follow the enter frame for "BL".
class BootloaderSignWatch
{
public:
    enum State { Waiting, Found, TooManyBytes };
    // Takes the next received byte. Found as soon as the last two bytes were
    // 'B' then 'L'; TooManyBytes once BOOTLOADER_SIGN_LIMIT bytes have come
    // without them.
    State Take(char byte);

private:
    char previous = 0;
    int received = 0;
};
