#pragma once

// Firmware images for the tests of the stand-in's rule: copies of the
// stand-in changed as a user might change them, and images not made from it;
// and how many rows the image the program carries has.

#include "link/BootloaderProtocol.h"
#include "link/FirmwareImage.h"

#include <QByteArray>
#include <QRandomGenerator>

// The rows of the image the program carries, as an update counts them.
inline int FirmwareImageRows()
{
    return int(OpenFirmwareImage()->size() / FIRMWARE_ROW_SIZE);
}

// The bytes with count bytes set to value, from offset on.
inline QByteArray Overwritten(QByteArray bytes, int offset, char value, int count)
{
    for (int i = offset; i < offset + count; ++i)
        bytes[i] = value;
    return bytes;
}

// The bytes with their first line replaced by another of the same length.
inline QByteArray HeaderReplaced(const QByteArray &bytes)
{
    const qsizetype lineEnd = bytes.indexOf('\n') + 1;
    return QByteArray("KOV S4 FIRMWARE 4f (c) the maker. Licensed to the owner of the unit.")
               .leftJustified(lineEnd - 1, '.') +
           '\n' + bytes.mid(lineEnd);
}

// A handful of bytes changed, spread over the image.
inline QByteArray EditedHereAndThere(QByteArray bytes)
{
    for (int offset = 500; offset < bytes.size(); offset += 2000)
        bytes[offset] = char(bytes[offset] + 1);
    return bytes;
}

// Bytes an image of program code might hold: rows of instructions of a few
// kinds, text, a table, and the unused rest of the flash erased to 0xFF.
inline QByteArray StructuredImage()
{
    QByteArray bytes;
    for (int row = 0; row < 150; ++row) {
        for (int word = 0; word < 32; ++word) {
            bytes.append(char(0x40 + (row * 7 + word * 3) % 11 * 9));
            bytes.append(char((row + word * word) & 0xFF));
        }
    }
    bytes += QByteArray("Access converter KOV Series 4, release 4f. Copyright the maker.")
                 .leftJustified(128, '\0');
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes.leftJustified(15360, '\xFF');
}

// Random bytes of the image's size, the same every run.
inline QByteArray RandomImage()
{
    QRandomGenerator random(35);
    QByteArray bytes(15360, '\0');
    for (char &byte : bytes)
        byte = char(random.bounded(256));
    return bytes;
}
