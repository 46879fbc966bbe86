#include "link/FirmwareImage.h"

#include <QCryptographicHash>
#include <QFile>

// Q_INIT_RESOURCE must be used outside any namespace. The program's code
// lives in a static library, whose resource objects the linker would
// otherwise leave out.
static void InitializeFirmwareResource()
{
    Q_INIT_RESOURCE(firmware);
}

QString FirmwareImagePath()
{
    return QStringLiteral(":/firmware/firmware.bin");
}

std::unique_ptr<QIODevice> OpenFirmwareImage()
{
    InitializeFirmwareResource();
    auto image = std::make_unique<QFile>(FirmwareImagePath());
    if (!image->open(QIODevice::ReadOnly))
        qFatal("The firmware image %s is missing from the program.",
               qPrintable(FirmwareImagePath()));
    return image;
}

bool CarriedImageIsStandIn()
{
    return RURE4_FIRMWARE_IS_STAND_IN != 0;
}

bool IsStandInImage(const QByteArray &image)
{
    return QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() ==
           QByteArrayLiteral(RURE4_STAND_IN_SHA256);
}

bool FirmwareMayGoTo(bool imageIsStandIn, const QString &manufacturer)
{
    return !imageIsStandIn || manufacturer == QLatin1String(SIMULATOR_MANUFACTURER);
}
