#include "link/FirmwareImage.h"

#include "link/StandInRule.h"

#include <QFile>

#include <cstdint>
#include <span>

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

QByteArray StandInImage()
{
    InitializeFirmwareResource();
    QFile image(QStringLiteral(":/firmware/stand-in.bin"));
    if (!image.open(QIODevice::ReadOnly))
        qFatal("The stand-in firmware image is missing from the program.");
    return image.readAll();
}

bool CarriedImageIsStandIn()
{
    static const bool standIn = IsStandInImage(OpenFirmwareImage()->readAll());
    return standIn;
}

bool IsStandInImage(const QByteArray &image)
{
    static const QByteArray standIn = StandInImage();
    // The spans view the arrays' own memory without copying, so both arrays must outlive the call.
    const auto bytes = [](const QByteArray &array) {
        return std::span(reinterpret_cast<const std::uint8_t *>(array.constData()),
                         std::size_t(array.size()));
    };
    return MadeFromStandIn(bytes(image), bytes(standIn));
}

bool FirmwareMayGoTo(bool imageIsStandIn, const QString &manufacturer)
{
    // The manufacturer must match exactly, letter case included.
    return !imageIsStandIn || manufacturer == QLatin1String(SIMULATOR_MANUFACTURER);
}
