#pragma once

// The firmware image the program carries for the device, embedded as a
// resource. It is stored in the form the device's bootloader takes it and is
// sent unchanged; nothing in the program reads its content.

#include <QIODevice>
#include <QString>

#include <memory>

// The revision letter of the carried firmware; the update is offered to
// devices of the supported series with an older revision.
constexpr char FIRMWARE_REVISION = 'f';

// The resource path of the image.
QString FirmwareImagePath();
// The image, open for reading.
std::unique_ptr<QIODevice> OpenFirmwareImage();
