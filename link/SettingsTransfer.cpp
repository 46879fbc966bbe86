#include "link/SettingsTransfer.h"

#include "link/Exchanges.h"
#include "link/LinkError.h"
#include "model/DeviceFamily.h"

#include <QCoreApplication>

int TransferredMemoryCount(char revision)
{
    int count = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        count += Supported(memory, revision) ? 1 : 0;
    return count;
}

LinkError ReadSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                const TransferProgress &progress)
{
    const int total = progress ? TransferredMemoryCount(revision) : 0;
    int done = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        if (!Supported(memory, revision))
            continue;
        std::uint8_t value = 0;
        const LinkError error = ReadMemory(port, memory, &value);
        if (error != LinkError::None)
            return error;
        image[memory] = value;
        if (progress)
            progress(++done, total);
    }
    return LinkError::None;
}

LinkError WriteSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                 QList<int> *adjusted, const TransferProgress &progress)
{
    const int total = progress ? TransferredMemoryCount(revision) : 0;
    int done = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        int reports = 0;
        image[memory] = AdjustForRevision(memory, image[memory], revision, &reports);
        if (adjusted)
            for (int report = 0; report < reports; ++report)
                adjusted->append(memory);
        if (!Supported(memory, revision))
            continue;
        const LinkError error = WriteMemory(port, memory, image[memory]);
        if (error != LinkError::None)
            return error;
        if (progress)
            progress(++done, total);
    }
    return LinkError::None;
}

QString FormatMemoryList(const QList<int> &memories)
{
    QStringList numbers;
    for (int memory : memories)
        numbers << QStringLiteral("%1").arg(memory, 3, 10, QLatin1Char('0'));
    return numbers.join(QStringLiteral(", "));
}

QString AdjustedMemoriesMessage(const QList<int> &memories)
{
    return QStringLiteral("The values chosen for these memories \"") + FormatMemoryList(memories) +
           QStringLiteral("\", were not compatible with the firmware version of the attached ") +
           deviceFamilyName +
           QStringLiteral(" Series 4.\r\rThe values for these memories have been adjusted.");
}

QString PartlySentMessage(const QString &serialNumber)
{
    if (!serialNumber.isEmpty())
        return QCoreApplication::translate("SettingsTransfer",
                                           "The %1 may now hold part of the new settings. Send "
                                           "them again to the %1 with serial number %2 once it "
                                           "is back in program mode.")
            .arg(deviceFamilyName, serialNumber);
    return QCoreApplication::translate("SettingsTransfer",
                                       "The %1 may now hold part of the new settings. Send them "
                                       "again once it is back in program mode.")
        .arg(deviceFamilyName);
}
