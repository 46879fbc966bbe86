#pragma once

// The firmware image the program carries for the device, embedded as a
// resource. It is stored in the form the device's bootloader takes it and is
// sent unchanged; the program reads its content only to tell the project's
// stand-in from the maker's image.

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <memory>

// The revision letter of the carried firmware; the update is offered to
// devices of the supported series with an older revision.
constexpr char FIRMWARE_REVISION = 'f';

// The size of the image the device's bootloader takes: 240 rows of 64 bytes.
constexpr qint64 FIRMWARE_IMAGE_SIZE = 15360;
// Whether an image of that many bytes is one for the device.
bool FirmwareImageSizeFits(qint64 size);

// The resource path of the image.
QString FirmwareImagePath();
// The image, open for reading.
std::unique_ptr<QIODevice> OpenFirmwareImage();

// How our simulator marks its USB device: the "manufacturer" text of the USB
// device. A real bridge states its own maker ("Silicon Labs").
inline constexpr char SIMULATOR_MANUFACTURER[] = "RURe4 simulator";

// The project's stand-in image (resources/firmware/stand-in.bin), which the
// program carries to know it by, whichever image it sends.
QByteArray StandInImage();

// True when the program carries the project's stand-in, or an image made from
// it, instead of the maker's image (see RURE4_FIRMWARE_IMAGE).
bool CarriedImageIsStandIn();
// True when the bytes are the stand-in's or made from it: a copy edited in a
// few bytes, with rows zeroed, its first line replaced, or its bytes moved
// (MadeFromStandIn in StandInRule.h, the rule the build marks itself by). The
// maker's image shares no block with it.
bool IsStandInImage(const QByteArray &image);

// Whether an image may be sent to the device whose USB device states that
// manufacturer: the maker's image to any device, the stand-in only to the
// simulator. The stand-in would leave a real device without working firmware.
bool FirmwareMayGoTo(bool imageIsStandIn, const QString &manufacturer);
