/*
 * Runs the identify, offer and update loop on an open port and gathers the outcome in one result
 * that lives across the rounds. Only a completed update leads to another round; every other path
 * returns. The decisions and the update itself come from the caller's callbacks, and an empty one
 * simply ends the check or skips its step.
 */
#include "link/FirmwareCheck.h"

#include "link/Exchanges.h"
#include "link/FirmwareImage.h"
#include "link/FirmwareUpdate.h"
#include "link/LinkError.h"
#include "model/MemoryMap.h"

bool FirmwareOutdated(char revision)
{
    return CompareRevisions(revision, FIRMWARE_REVISION) < 0;
}

QString FirmwareText(const DeviceIdentity &identity)
{
    return QString(QLatin1Char(identity.series)) + QLatin1Char(identity.revision);
}

QString CarriedFirmwareText()
{
    return FirmwareText({SUPPORTED_SERIES, FIRMWARE_REVISION});
}

FirmwareCheckResult IdentifyAndCheckFirmware(TComPort &port, const FirmwareCheck &check)
{
    FirmwareCheckResult result;
    for (;;) {
        const Identification identification = IdentifyDevice(port);
        result.error = identification.error;
        if (result.error != LinkError::None) {
            // After a completed update the firmware is in; what is missing is
            // the device back in program mode.
            if (result.updateCompleted)
                result.error = LinkError::UpdatedNotBack;
            return result;
        }
        result.identified = true;
        result.identity = identification.identity;

        // This comes before the image check, so an up-to-date device is never reported as refused.
        if (!FirmwareOutdated(result.identity.revision))
            return result;
        if (!check.imageMayGo) {
            result.updateRefused = true;
            if (check.refused)
                check.refused(result.identity);
            return result;
        }
        if (!check.offerUpdate || !check.offerUpdate(result.identity) || !check.updateFirmware)
            return result;
        if (check.updateFirmware() != BootloaderError::Completed) {
            // updateCompleted may still be true here from an earlier round, so both flags can be
            // set together.
            result.updateFailed = true;
            return result;
        }
        result.updateCompleted = true;
        if (check.updateCompleted)
            check.updateCompleted();
        if (!check.identifyAfterUpdate)
            return result;
    }
}
