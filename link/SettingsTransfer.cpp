/*
 * Copies the configuration between the device and a memory image, one exchange per supported
 * memory. Reading and writing share one loop shape: skip unsupported memories, ask whether to
 * stop, do the exchange, then note and report the count. A stop returns LinkError::None just as a
 * full transfer does, so a caller that passes a TransferStop has to look at stopped to tell the
 * two apart.
 */
#include "link/SettingsTransfer.h"

#include "link/Exchanges.h"
#include "link/LinkError.h"
#include "model/ControlNames.h"
#include "model/DeviceFamily.h"

#include <QCoreApplication>

// Uses the same Supported test as the transfer loops, so done equals total when a transfer runs to
// its end.
int TransferredMemoryCount(char revision)
{
    int count = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory)
        count += Supported(memory, revision) ? 1 : 0;
    return count;
}

namespace
{

// Whether the transfer stops before its next memory; notes how far it got.
bool StopsHere(TransferStop *stop, int done, int total)
{
    if (!stop)
        return false;
    // The counts are stored before the caller is asked, so they are valid inside requested() and
    // are kept even when no such function is set.
    stop->done = done;
    stop->total = total;
    if (!stop->requested || !stop->requested())
        return false;
    // Set here but not cleared at the start of a transfer, so each transfer needs a fresh
    // TransferStop or one the caller has reset.
    stop->stopped = true;
    return true;
}

// Notes a memory done.
void Done(TransferStop *stop, int done)
{
    if (stop)
        stop->done = done;
}

} // namespace

LinkError ReadSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                const TransferProgress &progress, TransferStop *stop)
{
    // Counting is skipped when nobody would see the total.
    const int total = progress || stop ? TransferredMemoryCount(revision) : 0;
    int done = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        if (!Supported(memory, revision))
            continue;
        // Asked only between exchanges, so a request never cuts one short. One that arrives during
        // the last exchange comes too late: the loop ends with stopped still false.
        if (StopsHere(stop, done, total))
            return LinkError::None;
        // Read into a local first, so that a failed exchange leaves the image's byte as it was.
        std::uint8_t value = 0;
        const LinkError error = ReadMemory(port, memory, &value);
        if (error != LinkError::None)
            return error;
        image[memory] = value;
        // Noted before progress is called, so a callback that looks at the TransferStop sees the
        // same count it is given.
        Done(stop, ++done);
        if (progress)
            progress(done, total);
    }
    return LinkError::None;
}

LinkError WriteSupportedMemories(TComPort &port, char revision, MemoryImage &image,
                                 QList<int> *adjusted, const TransferProgress &progress,
                                 TransferStop *stop)
{
    const int total = progress || stop ? TransferredMemoryCount(revision) : 0;
    int done = 0;
    for (int memory = 0; memory < MEMORY_COUNT; ++memory) {
        int reports = 0;
        // The adjustment comes before both the Supported test and the stop question, so image and
        // adjusted can already cover a memory that is then not sent.
        image[memory] = AdjustForRevision(memory, image[memory], revision, &reports);
        if (adjusted)
            for (int report = 0; report < reports; ++report)
                adjusted->append(memory);
        if (!Supported(memory, revision))
            continue;
        if (StopsHere(stop, done, total))
            return LinkError::None;
        const LinkError error = WriteMemory(port, memory, image[memory]);
        if (error != LinkError::None)
            return error;
        Done(stop, ++done);
        if (progress)
            progress(done, total);
    }
    return LinkError::None;
}

QString FormatMemoryList(const QList<int> &memories)
{
    QStringList numbers;
    for (int memory : memories)
        numbers << MemoryNumber(memory);
    return numbers.join(QStringLiteral(", "));
}

QString AdjustedMemoriesMessage(const QList<int> &memories)
{
    // Counts entries, not distinct memories: one memory adjusted twice is listed twice and takes
    // the plural text.
    const int count = int(memories.size());
    const QString text =
        count == 1
            ? QCoreApplication::translate("SettingsTransfer",
                                          "The value chosen for memory \"%1\" was not "
                                          "compatible with the firmware version of the attached "
                                          "%2 Series 4.\r\rThe value for this memory has been "
                                          "adjusted.",
                                          nullptr, count)
            : QCoreApplication::translate("SettingsTransfer",
                                          "The values chosen for these memories \"%1\", were not "
                                          "compatible with the firmware version of the attached "
                                          "%2 Series 4.\r\rThe values for these memories have "
                                          "been adjusted.",
                                          nullptr, count);
    return text.arg(FormatMemoryList(memories), deviceFamilyName);
}

QString PartlySentMessage(const QString &serialNumber)
{
    // The family name fills both places marked %1, and the serial number fills %2.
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
