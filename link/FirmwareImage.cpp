#include "link/FirmwareImage.h"

#include <QCryptographicHash>
#include <QFile>

#include <bit>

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

bool FirmwareImageSizeFits(qint64 size)
{
    return size == FIRMWARE_IMAGE_SIZE;
}

bool CarriedImageIsStandIn()
{
    static const bool standIn =
        RURE4_FIRMWARE_IS_STAND_IN != 0 || IsStandInImage(OpenFirmwareImage()->readAll());
    return standIn;
}

bool IsStandInImage(const QByteArray &image)
{
    if (QCryptographicHash::hash(image, QCryptographicHash::Sha256).toHex() ==
        QByteArrayLiteral(RURE4_STAND_IN_SHA256))
        return true;
    // Enciphered bytes differ from the mark in about half of its bits; the
    // stand-in with a bit or two flipped in its first line, in a handful.
    constexpr qsizetype markSize = sizeof STAND_IN_MARK - 1;
    if (image.size() < markSize)
        return false;
    int differingBits = 0;
    for (qsizetype i = 0; i < markSize; ++i)
        differingBits += std::popcount(static_cast<unsigned char>(image.at(i) ^ STAND_IN_MARK[i]));
    return differingBits < markSize * 8 / 4;
}

bool FirmwareMayGoTo(bool imageIsStandIn, const QString &manufacturer)
{
    return !imageIsStandIn || manufacturer == QLatin1String(SIMULATOR_MANUFACTURER);
}
